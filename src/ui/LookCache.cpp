#include "ui/LookCache.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// Enough for the looks a control cycles through (enabled, disabled, hovered, pressed).
constexpr qsizetype PicturesKept = 4;

void put(QByteArray &key, qint64 value) { key.append(reinterpret_cast<const char *>(&value), sizeof value); }

void put(QByteArray &key, const QString &text)
{
    put(key, text.size());
    key.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

} // namespace

LookCache::LookCache(QWidget *control, Key key) : QObject(control), m_control(control), m_key(std::move(key))
{
    control->installEventFilter(this);
}

QByteArray LookCache::commonKey(const QWidget *control)
{
    // The palette, the font and the style are not in it: a change of one clears the pictures.
    const QWidget *window = control->window();
    const qint64 state = control->isEnabled() | control->hasFocus() << 1 | control->underMouse() << 2
                         | window->isActiveWindow() << 3 | window->testAttribute(Qt::WA_KeyboardFocusChange) << 4
                         | qint64(control->layoutDirection() == Qt::RightToLeft) << 5;
    QByteArray key;
    key.reserve(96);
    put(key, control->width());
    put(key, control->height());
    put(key, qint64(control->devicePixelRatioF() * 1000));
    put(key, state);
    return key;
}

LookCache *LookCache::forButton(QAbstractButton *button)
{
    return new LookCache(button, [button] {
        QByteArray key = commonKey(button);
        put(key, button->text());
        put(key, qint64(button->icon().cacheKey()));
        put(key, button->iconSize().width() * 65536 + button->iconSize().height());
        qint64 flags = button->isDown() | button->isChecked() << 1 | button->isCheckable() << 2;
        if (auto *push = qobject_cast<QPushButton *>(button))
            flags |= push->isDefault() << 3 | push->autoDefault() << 4 | push->isFlat() << 5
                     | qint64(push->menu() != nullptr) << 6;
        put(key, flags);
        return key;
    });
}

LookCache *LookCache::forLineEdit(QLineEdit *box)
{
    return new LookCache(box, [box] {
        // Text, a caret or a placeholder: painted as usual.
        if (!box->text().isEmpty() || box->hasFocus() || !box->placeholderText().isEmpty())
            return QByteArray();
        QByteArray key = commonKey(box);
        put(key, box->hasFrame() | box->isReadOnly() << 1);
        put(key, qint64(box->alignment()));
        return key;
    });
}

void LookCache::setEnabled(bool enabled) { m_enabled = enabled; }

bool LookCache::pictured() const
{
    const QByteArray key = m_key();
    return !key.isEmpty() && std::any_of(m_pictures.cbegin(), m_pictures.cend(), [&](const Picture &p) { return p.key == key; });
}

bool LookCache::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        if (m_taking || !m_enabled)
            return false;
        const QByteArray key = m_key();
        if (key.isEmpty())
            return false;
        for (const Picture &picture : std::as_const(m_pictures))
            if (picture.key == key) {
                QPainter painter(m_control);
                painter.drawPixmap(0, 0, picture.pixmap);
                ++m_fromPictures;
                return true;
            }
        // Painted as usual this time; its picture is taken once the event loop turns, if the
        // control still looks the same then.
        m_wanted = key;
        if (!m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, &LookCache::takePicture, Qt::QueuedConnection);
        }
        return false;
    }
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::ParentChange:
        // What is behind the control may have changed with them.
        m_pictures.clear();
        return false;
    default:
        return false;
    }
}

void LookCache::takePicture()
{
    m_pending = false;
    QWidget *parent = m_control->parentWidget();
    if (!m_enabled || !parent || !m_control->isVisible() || m_control->size().isEmpty() || m_key() != m_wanted)
        return;
    for (const Picture &picture : std::as_const(m_pictures))
        if (picture.key == m_wanted)
            return;
    // The control painted in place: the parent renders the control's rect, its background
    // first, so the picture is opaque where the control leaves the background showing.
    const qreal ratio = m_control->devicePixelRatioF();
    QPixmap pixmap(m_control->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    m_taking = true;
    parent->render(&pixmap, QPoint(), QRegion(m_control->geometry()),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_taking = false;
    if (m_pictures.size() >= PicturesKept)
        m_pictures.removeFirst();
    m_pictures.append(Picture{m_wanted, pixmap});
}
