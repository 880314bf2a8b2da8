#pragma once

#include "app/network/error_dialog_presenter.h"

class AppDialogs;

// Shows the account service's error dialogs as the app's shared error dialog.
class DialogErrorPresenter final : public ErrorDialogPresenter
{
public:
    explicit DialogErrorPresenter(AppDialogs &dialogs);
    void showError(const QString &title, const QString &message, const QString &confirmText) override;

private:
    AppDialogs &m_dialogs;
};
