#include "lists/ListText.h"

#include <QTest>

class TestListText : public QObject
{
    Q_OBJECT
private slots:
    // What the text area shows of a file: one line per line, whichever break the file uses,
    // and every byte one character.
    void fileToEditor_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
        QTest::addRow("lone LF") << QByteArray("a\nb") << QStringLiteral("a\nb");
        // A bare CR stays inside its entry, shown as the symbol for it.
        QTest::addRow("bare CR") << QByteArray("a\rb\r\n") << QStringLiteral("a\u240Db\n");
        QTest::addRow("8-bit") << QByteArray("Ren\xe9\r\n\xff") << QString::fromLatin1("Ren\xe9\n\xff");
    }
    void fileToEditor()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(ListText::toEditor(bytes), shown);
    }

    void editorToFileWritesCrLf()
    {
        QCOMPARE(ListText::toFile(QString::fromLatin1("Ren\xe9\nBob")), QByteArray("Ren\xe9\r\nBob"));
        // A file the system wrote comes back byte for byte.
        const QByteArray file("\r\nBob\r\n10.0.0.1\rx\xa0");
        QCOMPARE(ListText::toFile(ListText::toEditor(file)), file);
    }
};

QTEST_GUILESS_MAIN(TestListText)
#include "tst_listtext.moc"
