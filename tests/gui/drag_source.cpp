// A small window in the top-left corner of the screen that offers the files
// named on its command line to be dragged, as a file manager does. For
// scripts/screenshots, which drags them onto the main window with xdotool.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource final : public QLabel
{
public:
    explicit DragSource(const QStringList& files)
    {
        QStringList names;
        for (const QString& file : files) {
            urls_ << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
            names << QFileInfo(file).fileName();
        }
        setText(names.join(QLatin1Char('\n')));
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("Ziehquelle"));
    }

protected:
    void mousePressEvent(QMouseEvent* /*event*/) override
    {
        auto* payload = new QMimeData;
        payload->setUrls(urls_);
        QDrag drag(this);
        drag.setMimeData(payload);
        drag.exec(Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DragSource source(QApplication::arguments().mid(1));
    source.resize(160, 60);
    source.move(0, 0);
    source.show();
    return QApplication::exec();
}
