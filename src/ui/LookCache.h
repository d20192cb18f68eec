#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPixmap>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

// Keeps the pictures of a control in the few looks it takes again and again (a button enabled
// and disabled at every check) and paints a look seen before from its picture. A picture holds
// the control as it is painted in place, the background behind it included, and is taken once
// the event loop turns after the control was first painted in that look. A look is told by a
// key made of everything its paint reads; an empty key paints as usual (a box being typed in).
class LookCache : public QObject
{
    Q_OBJECT
public:
    using Key = std::function<QByteArray()>;

    LookCache(QWidget *control, Key key);

    // The keys of the common controls: a push button, and a line edit while it is empty and
    // without the focus.
    static LookCache *forButton(QAbstractButton *button);
    static LookCache *forLineEdit(QLineEdit *box);
    // The state every control's paint reads: size, resolution, enabled, focus, hover, active
    // window, direction.
    static QByteArray commonKey(const QWidget *control);

    // Off: the control paints itself each time, the pictures kept for when it is on again.
    void setEnabled(bool enabled);
    // Whether the control's look of the moment has its picture.
    bool pictured() const;
    // How many paints came from a picture.
    int paintsFromPictures() const { return m_fromPictures; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takePicture();

    struct Picture
    {
        QByteArray key;
        QPixmap pixmap;
    };
    QWidget *m_control;
    Key m_key;
    QList<Picture> m_pictures;
    QByteArray m_wanted; // the look to take a picture of once the event loop turns
    bool m_pending = false;
    bool m_taking = false;
    bool m_enabled = true;
    int m_fromPictures = 0;
};
