// Listenkamm: removes duplicate entries from text list files.
#include "app/form1.hpp"
#include "app/program.hpp"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    lk::gui::SetUpApplication(app);
    lk::gui::Form1 window;
    window.show();
    return QApplication::exec();
}
