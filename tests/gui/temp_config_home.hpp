// A configuration folder of its own for a test process, so that what the
// window remembers never reaches the user's ~/.config nor leaks from one test
// into the next.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace lk::test {

class TempConfigHome
{
public:
    // Create before the first window, that is before QSettings first runs.
    TempConfigHome()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    QString path() const { return dir_.path(); }
    QString file() const { return dir_.filePath(QStringLiteral("Tannwerk/Listenkamm.conf")); }

    // Forgets what the window remembered (a member, so that it never runs
    // before the folder is in place).
    void Clear() const
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Tannwerk"), QStringLiteral("Listenkamm"));
        settings.clear();
        settings.sync();
    }

private:
    QTemporaryDir dir_;
};

// The test process's own configuration folder, set up on first use.
inline TempConfigHome& ProcessConfigHome()
{
    static TempConfigHome home;
    return home;
}

// What a new window of a test finds remembered.
enum class Remembered
{
    Nothing,
    AsLeft, // what the windows before it left
};

// Keeps a test's windows to the process's own configuration folder; create it
// before the window, which reads its settings when it is made.
struct TestSettings
{
    explicit TestSettings(Remembered remembered)
    {
        const TempConfigHome& home = ProcessConfigHome();
        if (remembered == Remembered::Nothing) {
            home.Clear();
        }
    }
};

} // namespace lk::test
