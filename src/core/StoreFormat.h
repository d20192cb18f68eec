#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

class QIODevice;

// The settings file as an administrator writes it by hand: "[Group]" lines and "key=value"
// lines, every value the text after the first "=" of its line, each byte one character.
// A value that is exactly what Qt's own INI writer made of a text (quoted, escaped, UTF-8),
// as earlier versions stored it, reads back as that text.
namespace StoreFormat {

// The format for QSettings, registered on first use.
QSettings::Format format();

bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

// One value: the bytes after the "=" and the text they stand for, both ways.
QString valueText(const QByteArray &bytes);
QByteArray valueBytes(const QString &text);

} // namespace StoreFormat
