#pragma once

#include "players/PlayerStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The server's last 24 hours as an SVG document for the status page: players and average ping
// per bucket as steps, kicks and bans as marks. Every text in it goes through the XML writer.
namespace DaySvg {

constexpr int BucketSecs = 300;
constexpr int DaySecs = 24 * 60 * 60;

// The drawing area inside the 720 x 200 picture.
constexpr double Left = 40, Top = 20, Width = 640, Height = 150;

// The end of the day drawn: the first five-minute boundary after now, so that the buckets stay
// put between two refreshes and a sample taken now is in the last one.
QDateTime dayEnd(const QDateTime &now);

// from..to with the buckets of bucketSecs (PlayerStore::activity) and the kicks and bans in it.
QByteArray draw(const QDateTime &from, const QDateTime &to, int bucketSecs, const QList<PlayerStore::Bucket> &buckets,
                const QList<PlayerStore::Action> &actions);

} // namespace DaySvg
