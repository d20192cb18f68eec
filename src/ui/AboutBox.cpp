/*
 * Builds the About dialog, with a picture on the left and the texts and buttons on the right, and
 * handles its two ways out to other programs. A click on the link label goes through eventFilter
 * to openUrl and closes the box; the System Info button starts the first system information
 * program found and leaves the box open.
 */
#include "ui/AboutBox.h"

#include "core/Dialogs.h"
#include "ui/Pictures.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

QUrl AboutBox::webSite() { return QUrl(QStringLiteral("https://www.ea.com/games/medal-of-honor")); }

// In order of preference: StartSysInfo takes the first one that is installed.
QStringList AboutBox::sysInfoPrograms()
{
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"),
            QStringLiteral("cpu-x"), QStringLiteral("lshw-gtk")};
}

AboutBox::AboutBox(Dialogs &dialogs, QWidget *parent) : QDialog(parent), m_dialogs(dialogs)
{
    // A std::function, so the way a page is opened can be replaced without touching eventFilter.
    openUrl = [](const QUrl &url) {
        // Nothing to open a page with on a display-less platform.
        if (QGuiApplication::platformName() != "offscreen")
            QDesktopServices::openUrl(url);
    };

    const QString title = QCoreApplication::applicationName();
    setWindowTitle(QStringLiteral("About ") + title);

    auto *picture = new QLabel(this);
    picture->setPixmap(Pictures::aboutPhoto());
    // Held at the size of its picture, so the layout gives spare room to the texts instead.
    picture->setFixedSize(picture->pixmap().size());

    lblTitle = new QLabel(title, this);
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(QStringLiteral("Version ") + QCoreApplication::applicationVersion(), this);
    auto *tagline = new QLabel(QStringLiteral("Because some folks you just don't want around"), this);
    QFont arial(QStringLiteral("Arial"));
    // The hint makes Qt choose another sans serif font where Arial is not installed.
    arial.setStyleHint(QFont::SansSerif);
    tagline->setFont(arial);
    // Shows host and path without the scheme; the click opens the full URL from the same
    // webSite(), so the two cannot drift apart.
    lblDescription = new QLabel(QStringLiteral("Visit ") + webSite().host() + webSite().path(), this);
    QFont underlined = lblDescription->font();
    underlined.setUnderline(true);
    lblDescription->setFont(underlined);
    lblDescription->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse events are watched by the dialog itself.
    lblDescription->installEventFilter(this);
    lblDisclaimer = new QLabel(
        QStringLiteral("Brimvale is written by Quillon and is free for any server administrator to use. "
                       "Medal of Honor is a trademark of Electronic Arts Inc.; Brimvale has no connection "
                       "with its owners."),
        this);
    lblDisclaimer->setWordWrap(true);
    auto *contact = new QLabel(QStringLiteral("Contact: quillon@brimvale.example"), this);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    // Push buttons in a dialog are auto-default and would take Enter when focused; without that,
    // Enter stays with OK.
    cmdSysInfo->setAutoDefault(false);

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addSpacing(8);
    texts->addWidget(tagline);
    texts->addWidget(lblDescription);
    texts->addSpacing(8);
    texts->addWidget(lblDisclaimer);
    texts->addWidget(contact);
    // Takes up the spare height, which keeps the separator and the buttons at the bottom.
    texts->addStretch();
    texts->addWidget(separator);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    texts->addLayout(buttons);

    // Given the dialog as parent, this becomes its layout; the layouts added to it pass into its
    // ownership.
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    resize(560, sizeHint().height());

    // Escape closes through the dialog's reject, Enter through the default OK.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutBox::StartSysInfo);
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, as only a mouse event may be read as QMouseEvent. Other
    // buttons and events go on to QDialog.
    if (watched == lblDescription && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // A page that cannot be opened is no reason to keep the box open.
        if (openUrl)
            openUrl(webSite());
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// With only the third program installed, two are passed over and the third is started.
void AboutBox::StartSysInfo()
{
    for (const QString &program : sysInfoPrograms()) {
        // Without searchPaths the lookup goes through the PATH of the environment.
        const QString path = searchPaths.isEmpty() ? QStandardPaths::findExecutable(program)
                                                   : QStandardPaths::findExecutable(program, searchPaths);
        if (path.isEmpty())
            continue;
        // Detached, so the program runs on after the box or the application closes.
        if (QProcess::startDetached(path, {}))
            return;
        // A program that was found but did not start ends the search; the rest are not tried and
        // the message appears, as it does when none is found.
        break;
    }
    m_dialogs.message(QStringLiteral("System Information Is Unavailable At This Time"));
}
