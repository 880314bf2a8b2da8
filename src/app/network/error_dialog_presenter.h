#pragma once

#include <QString>

class AppLogger;

// Shows the shared error dialog. The app shell installs one that opens it on screen; until a
// shell exists (and in tests) the logging one stands in.
class ErrorDialogPresenter
{
public:
    virtual ~ErrorDialogPresenter() = default;
    virtual void showError(const QString &title, const QString &message, const QString &confirmText) = 0;
};

// Writes the dialog's texts to the log instead of showing them.
class LoggingErrorDialogPresenter final : public ErrorDialogPresenter
{
public:
    explicit LoggingErrorDialogPresenter(AppLogger &logger);
    void showError(const QString &title, const QString &message, const QString &confirmText) override;

private:
    AppLogger &m_logger;
};
