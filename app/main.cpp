// Listenkamm: removes duplicate entries from text list files.
#include "app/form1.hpp"
#include "app/program.hpp"
#include "kobaltsammlung/temp_cleanup.hpp"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    // Ctrl+C in the terminal, a logout or kill take a run's temporary file along.
    lk::RemoveTempFilesOnSignals();
    QApplication app(argc, argv);
    lk::gui::SetUpApplication(app);
    const std::optional<std::string> list = lk::gui::ListFromCommandLine(app.arguments());
    lk::gui::Form1 window;
    window.show();
    if (list) {
        // Once the window is up, so a message about the list shows over it.
        QTimer::singleShot(0, &window, [&window, &list] { window.ChooseGivenFile(*list); });
    }
    return QApplication::exec();
}
