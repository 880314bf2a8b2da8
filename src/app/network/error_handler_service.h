#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <optional>

class AppLogger;
class Clock;
class ErrorDialogPresenter;
class HttpException;

// Shows the one network-error dialog when the API client gives up on a request, at most once
// in any 3-second window, so a burst of failing requests does not stack dialogs.
class ErrorHandlerService : public QObject
{
public:
    static constexpr std::chrono::milliseconds kSuppressionInterval { 3000 };

    ErrorHandlerService(ErrorDialogPresenter &presenter, AppLogger &logger, Clock &clock, QObject *parent = nullptr);
    static ErrorHandlerService &getInstance();

    // The app shell hands over its dialog service here; the presenter must outlive this service.
    void setPresenter(ErrorDialogPresenter &presenter) { m_presenter = &presenter; }
    // Back to the presenter it was made with, for when the shell that presented them is gone.
    void resetPresenter() { m_presenter = m_initialPresenter; }

    void handleHttpError(const HttpException &error);

    [[nodiscard]] std::optional<QDateTime> lastShown() const { return m_lastShown; }

    // Shows the dialog now.
    void _showNetworkErrorDialog();
    // True when no dialog was shown yet or more than 3000 ms have passed since the last one.
    [[nodiscard]] bool _shouldShowErrorDialog() const;

private:
    ErrorDialogPresenter *m_presenter;
    ErrorDialogPresenter *m_initialPresenter;
    AppLogger &m_logger;
    Clock &m_clock;
    std::optional<QDateTime> m_lastShown;
};
