/*
 * Builds a read-only dialog listing the codes a message may contain, each with its meaning. One
 * constant table feeds both codeList(), which turns it into tabbed text, and tabDistance(), which
 * measures the same codes to space the tab stops. The two must agree on which codes take a second
 * tab, so both ask isShortCode(). The constructor joins them: it sets the tab distance from the
 * box's own font, then fills the box with the list.
 */
#include "ui/GameCodesWindow.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

struct CodeLine
{
    const char *code; // nullptr for a heading
    const char *text;
};

// Shown in this order; a heading stays in force until the next entry with a null code.
constexpr CodeLine Codes[] = {
    {nullptr, "---- Server ----"},
    {"%serverip%", "The server's IP address"},
    {"%serverport%", "The server's port address"},
    {"%pinglimit%", "The ping limit for kicking"},
    {"%pingtime%", "Time before ping kick (Scan time x ping checks)"},
    {"%numbanip%", "Number of IPs banned from the server"},
    {"%numbanname%", "Number of names banned from the server"},
    {"%avgping%", "The average player ping on the last scan"},
    {"%players%", "The # players on the last scan"},
    {"%startdate%", "Date Brimvale started"},
    {"%starttime%", "Time Brimvale started"},
    {"%totalplayers%", "Total # players since Brimvale started"},
    {"%uptime%", "Total time Brimvale has been running"},
    {"%checks%", "Total # server scans since Brimvale started"},
    {nullptr, "---- Game ----"},
    {"%pingkicks%", "Total # players kicked for ping"},
    {"%bankicks%", "Total # players kicked for banned IP or name"},
    {"%banadds%", "Total # players banned since Brimvale started"},
    {"%map%", "The map currently being played"},
    {"%tkkicks%", "Total # players kicked for TKing (always 0)"},
    {"%totalmaps%", "Total # maps run since Brimvale started"},
    {nullptr, "---- Player ----"},
    {"%name%", "Player name (kick messages only)"},
    {"%ip%", "Player IP (kick messages only)"},
    {"%ping%", "Player ping last scan (kick messages only)"},
};

// Kept by hand: a new code too narrow to reach the second tab stop must be added here, or its
// description starts one stop early.
bool isShortCode(const QString &code)
{
    return code == "%map%" || code == "%name%" || code == "%ip%" || code == "%ping%";
}

// Descriptions start on the third tab stop: a short code and its two tabs must stay short of
// the second, every other code must pass it and end clear of the third.
int tabDistance(const QFontMetrics &fm)
{
    // One blank's width is added to every code, so a code never touches the stop after it.
    const int gap = fm.horizontalAdvance(u' ');
    int distance = 0;
    for (const CodeLine &line : Codes) {
        if (!line.code)
            continue;
        const QString code = QString::fromLatin1(line.code);
        const int width = fm.horizontalAdvance(code) + gap;
        // A code starts on the first stop, so a short one needs its width within one distance and
        // a longer one within two, halved rounding up. At 8 px a character, %name% needs 48 + 8 =
        // 56 and %totalplayers% (112 + 8 + 1) / 2 = 60, so 60 wins; %checks%, 64 px wide, still
        // passes the second stop.
        distance = std::max(distance, isShortCode(code) ? width : (width + 1) / 2);
    }
    return distance;
}

} // namespace

QString GameCodesWindow::codeList()
{
    QString list;
    for (const CodeLine &line : Codes) {
        if (!line.code) {
            // Three tabs put a heading on the third stop, directly above the descriptions.
            list += QStringLiteral("\t\t\t") + QString::fromLatin1(line.text) + QStringLiteral("\r\n");
            continue;
        }
        const QString code = QString::fromLatin1(line.code);
        // The short codes take a second tab so their descriptions line up with the rest.
        const bool shortCode = isShortCode(code);
        list += u'\t' + code + (shortCode ? QStringLiteral("\t\t") : QStringLiteral("\t"))
            + QString::fromLatin1(line.text) + QStringLiteral("\r\n");
    }
    return list;
}

GameCodesWindow::GameCodesWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Game Codes"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(QStringLiteral(
        "You can insert information from the game into your announcements by including any of the following "
        "special codes in your messages. Be sure to include the leading and trailing percent signs!"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    txtCodes = new QPlainTextEdit(this);
    txtCodes->setReadOnly(true);
    // A wrapped description would continue at the left edge, outside its column.
    txtCodes->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCodes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Measured once, with the font the box has now; a font set on the box later would need the
    // distance worked out again.
    txtCodes->setTabStopDistance(tabDistance(txtCodes->fontMetrics()));
    QString shown = codeList();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtCodes->setPlainText(shown);
    txtCodes->setMinimumSize(520, 260);
    layout->addWidget(txtCodes);

    auto *example = new QLabel(QStringLiteral("Example"));
    // The label's font is copied, changed and set back, so only the underline differs from the
    // other labels.
    QFont underlined = example->font();
    underlined.setUnderline(true);
    example->setFont(underlined);
    layout->addWidget(example);
    layout->addWidget(new QLabel(QStringLiteral("%totalplayers% players have played on the server today.")));
    layout->addWidget(new QLabel(QStringLiteral("would display as")));
    layout->addWidget(new QLabel(QStringLiteral("87 players have played on the server today.")));

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    layout->addWidget(cmdExit, 0, Qt::AlignRight);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::accept);
}
