#include "fatal_message.h"

#include <QMessageBox>

namespace fatalmessage
{
void show(const QString &title, const QString &text, std::function<void()> closed)
{
    // Not exec(): the event loop goes on.
    auto *box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) { closed(); });
    box->show();
}
} // namespace fatalmessage
