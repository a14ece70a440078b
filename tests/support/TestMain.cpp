// The main of every test program. A suite that tests windows is built with QC_TEST_GUI (an offscreen
// QApplication); one that runs a busy hall for hours with QC_TEST_QUIET (only warnings are worth reading).
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#ifdef QC_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifdef QC_TEST_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The real settings store of these tests lives in a directory of their own, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
#ifdef QC_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
#ifdef QC_TEST_QUIET
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
