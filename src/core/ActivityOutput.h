#pragma once

#include <QObject>
#include <QString>

// The activity output: one owner of the text, which the window shows and the status parser
// reads. The window listens to the signals and appends; nothing replaces the whole text.
class ActivityOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype Bound = 24000;

    const QString &text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }

    // A notice, an echo: appended as is, no bound check, the caret stays.
    void append(const QString &piece);
    // A reply datagram's text: the box is emptied first when it holds Bound characters or more,
    // and the caret moves to the end afterwards.
    void appendReply(const QString &piece);
    void clear();

signals:
    void appended(const QString &piece);
    void cleared();
    void caretToEnd();

private:
    QString m_text;
};
