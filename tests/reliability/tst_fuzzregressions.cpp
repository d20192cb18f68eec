// The inputs the fuzzers once broke on, replayed through the same targets in the normal build.

#define BRIMVALE_FUZZ_REPLAY
#include "../../fuzz/fuzz_datagram.cpp"
#include "../../fuzz/fuzz_listfile.cpp"
#include "../../fuzz/fuzz_scans.cpp"
#include "../../fuzz/fuzz_variables.cpp"

#include <QDir>
#include <QTest>
#include <functional>

namespace {

using Target = std::function<int(const uint8_t *, size_t)>;

// Each name does two jobs: it is the subfolder of fuzz-regressions holding that target's inputs,
// and the key replay() looks the target up by. Renaming one means renaming its folder too.
const std::pair<const char *, Target> Targets[] = {
    {"fuzz_datagram", fuzz_datagram::testOneInput},
    {"fuzz_listfile", fuzz_listfile::testOneInput},
    {"fuzz_scans", fuzz_scans::testOneInput},
    {"fuzz_variables", fuzz_variables::testOneInput},
};

} // namespace

class TestFuzzRegressions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A broken invariant aborts, as in the fuzzer; a crash stops the run with its report.
    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        const QDir root(QStringLiteral(BRIMVALE_TEST_DATA "/fuzz-regressions"));
        for (const auto &[name, run] : Targets) {
            const QDir dir(root.filePath(QString::fromLatin1(name)));
            // A file named a in the fuzz_scans folder becomes the row "fuzz_scans/a", so a failure
            // names its input. Sorting by name keeps the row order stable; a missing or empty
            // folder adds no rows.
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
                QTest::addRow("%s/%s", name, qPrintable(file)) << QString::fromLatin1(name) << dir.filePath(file);
        }
    }
    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        // The row carries the target's name, not the function, so it is looked up again here. An
        // empty file still passes a non-null pointer, with size 0.
        for (const auto &[name, run] : Targets)
            if (target == QString::fromLatin1(name))
                QCOMPARE(run(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
