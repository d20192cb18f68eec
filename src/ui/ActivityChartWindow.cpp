/*
 * Draws what the player store holds for one stretch of time: players and ping as lines, kicks and
 * bans as marks. refresh() does all the work: it reads the range box, asks the store for buckets
 * and actions between the same two moments, builds a whole new chart and swaps it for the one on
 * show. The constructor, the range box and the Refresh button all go through it. No data is kept
 * between drawings, so each one reflects the store and clock at that moment; both are held by
 * reference and must outlive the window.
 */
#include "ui/ActivityChartWindow.h"

#include "core/Clock.h"
#include "players/PlayerStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

ActivityChartWindow::ActivityChartWindow(PlayerStore &store, const Clock &clock, QWidget *parent)
    : QDialog(parent), m_store(store), m_clock(clock)
{
    setWindowTitle(QStringLiteral("The Server's Day"));
    cboRange = new QComboBox(this);
    cboRange->addItems({QStringLiteral("Last 24 hours"), QStringLiteral("Last 7 days")});
    chartView = new QChartView(this);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumSize(480, 300);
    lblSummary = new QLabel(this);
    lblSummary->setTextFormat(Qt::PlainText);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(cboRange);
    top->addWidget(lblSummary, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(chartView, 1);
    layout->addLayout(buttons);
    resize(800, 480);

    // Connected only after the box has its items: the first item added moves the index from -1 to
    // 0, which would otherwise call refresh() before the chart view and label exist.
    connect(cboRange, &QComboBox::currentIndexChanged, this, &ActivityChartWindow::refresh);
    connect(cmdRefresh, &QPushButton::clicked, this, &ActivityChartWindow::refresh);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    refresh();
}

void ActivityChartWindow::refresh()
{
    const bool week = cboRange->currentIndex() == 1;
    // Seconds per bucket, giving 288 buckets for a day (86400 / 300) and 168 for a week (604800 /
    // 3600).
    const int bucket = week ? 3600 : 300;
    // Buckets fall on whole five minutes or whole hours.
    const QDateTime now = m_clock.now();
    const qint64 nowSecs = now.toSecsSinceEpoch();
    // The end of the bucket now running, so the newest samples are included. With 300-second
    // buckets, 1000 gives 1000 / 300 = 3, then 4 * 300 = 1200; exactly 900 also gives 1200, so the
    // end is later than now even on a boundary.
    const QDateTime to = QDateTime::fromSecsSinceEpoch((nowSecs / bucket + 1) * bucket);
    const QDateTime from = to.addSecs(week ? -7 * 24 * 3600 : -24 * 3600);

    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *players = new QLineSeries;
    players->setName(QStringLiteral("Players"));
    auto *ping = new QLineSeries;
    ping->setName(QStringLiteral("Average ping"));
    auto *kicks = new QScatterSeries;
    kicks->setName(QStringLiteral("Kicks"));
    kicks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    kicks->setMarkerSize(9);
    auto *bans = new QScatterSeries;
    bans->setName(QStringLiteral("Bans"));
    bans->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    bans->setMarkerSize(10);

    double mostPlayers = 0, highestPing = 0;
    const QList<PlayerStore::Bucket> buckets = m_store.activity(from, to, bucket);
    for (const PlayerStore::Bucket &b : buckets) {
        const qreal x = qreal(b.start.toMSecsSinceEpoch());
        players->append(x, b.players);
        mostPlayers = std::max(mostPlayers, b.players);
        // A bucket may come without a ping. It then adds no point, and the line joins its
        // neighbours instead of dropping to zero.
        if (b.ping) {
            ping->append(x, *b.ping);
            highestPing = std::max(highestPing, *b.ping);
        }
    }
    const QList<PlayerStore::Action> actions = m_store.actionsBetween(from, to);
    int kickCount = 0, banCount = 0;
    for (const PlayerStore::Action &a : actions) {
        // Marks sit on the floor of the players axis, one above the other when close.
        const qreal x = qreal(a.when.toMSecsSinceEpoch());
        // Every action other than "ban" is drawn and counted as a kick.
        if (a.action == QStringLiteral("ban")) {
            bans->append(x, 0.5);
            ++banCount;
        } else {
            kicks->append(x, 0);
            ++kickCount;
        }
    }
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(players), static_cast<QAbstractSeries *>(ping),
                               static_cast<QAbstractSeries *>(kicks), static_cast<QAbstractSeries *>(bans)})
        chart->addSeries(s);

    auto *time = new QDateTimeAxis;
    time->setFormat(week ? QStringLiteral("ddd d") : QStringLiteral("HH:mm"));
    time->setRange(from, to);
    // Ticks include both ends of the range: 8 ticks make seven steps of one day, 7 ticks make six
    // steps of four hours.
    time->setTickCount(week ? 8 : 7);
    auto *count = new QValueAxis;
    count->setTitleText(QStringLiteral("Players"));
    count->setLabelFormat(QStringLiteral("%d"));
    // A tenth of headroom above the peak, and never less than 4 so that an empty server still gets
    // a readable scale: a peak of 18 gives 19.8, rounded up to 20. applyNiceNumbers() may widen
    // the range further.
    count->setRange(0, std::max(4.0, std::ceil(mostPlayers * 1.1)));
    count->applyNiceNumbers();
    auto *ms = new QValueAxis;
    ms->setTitleText(QStringLiteral("Ping (ms)"));
    ms->setLabelFormat(QStringLiteral("%d"));
    ms->setRange(0, std::max(100.0, std::ceil(highestPing * 1.1)));
    ms->applyNiceNumbers();
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(count, Qt::AlignLeft);
    chart->addAxis(ms, Qt::AlignRight);
    // Axes can be attached only once both they and the series belong to the chart. Ping is
    // measured against the right-hand axis, the other series against the player count on the left.
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(time);
        s->attachAxis(s == ping ? ms : count);
    }
    // setChart() hands the previous chart back to the caller, so it is deleted here, with its
    // series and axes, once the view no longer uses it.
    QChart *old = chartView->chart();
    chartView->setChart(chart);
    delete old;

    if (!m_store.isOpen())
        lblSummary->setText(QStringLiteral("The players database is not available."));
    else
        lblSummary->setText(QStringLiteral("%1 kicks, %2 bans").arg(kickCount).arg(banCount));
}
