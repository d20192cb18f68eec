#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

namespace {

// A box asked for from inside a dialog stands over that dialog.
QWidget *owner(QWidget *fallback)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return fallback;
}

// A box opened over a dialog that then closes (a message just before the dialog's OK closes
// it) stays open, over the main window: otherwise it would go with the dialog unread.
class Keeper : public QObject
{
public:
    Keeper(QMessageBox *box, QWidget *owner, QWidget *fallback) : QObject(box), m_box(box), m_fallback(fallback)
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_box->isVisible()) {
            watched->removeEventFilter(this);
            m_box->setParent(m_fallback, m_box->windowFlags());
            m_box->open();
        }
        return false;
    }

private:
    QMessageBox *m_box;
    QPointer<QWidget> m_fallback;
};

// Opened without waiting; once it is answered, then runs once with the button that closed it.
void openBox(QWidget *owner, QWidget *fallback, QMessageBox::Icon icon, const QString &text,
             QMessageBox::StandardButtons buttons, std::function<void(QMessageBox::StandardButton)> then)
{
    auto *box = new QMessageBox(icon, QStringLiteral("Brimvale"), text, buttons, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (owner && owner != fallback)
        new Keeper(box, owner, fallback);
    QObject::connect(box, &QMessageBox::finished, box, [box, then] {
        if (then)
            then(QMessageBox::StandardButton(box->standardButton(box->clickedButton())));
    });
    box->open();
}

} // namespace

void MessageBoxes::message(const QString &text, std::function<void()> closed)
{
    if (m_unattended) {
        std::fprintf(stderr, "Brimvale: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (closed)
            closed();
        return;
    }
    openBox(owner(m_parent), m_parent, QMessageBox::Information, text, QMessageBox::Ok,
            [closed](QMessageBox::StandardButton) {
                if (closed)
                    closed();
            });
}

void MessageBoxes::ask(const QString &text, std::function<void(bool)> answered)
{
    if (m_unattended) {
        std::fprintf(stderr, "Brimvale: %s [answered No]\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (answered)
            answered(false);
        return;
    }
    openBox(owner(m_parent), m_parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
            [answered](QMessageBox::StandardButton button) {
                if (answered)
                    answered(button == QMessageBox::Yes);
            });
}
