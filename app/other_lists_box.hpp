// The other lists whose entries a run also removes, as the rules dialog
// shows them: one path a line, added with the open dialog or by dropping
// files on the box, each once.
#pragma once

#include <QListWidget>

#include <string>
#include <vector>

namespace lk::gui {

class OtherListsBox final : public QListWidget
{
public:
    explicit OtherListsBox(QWidget* parent);

    std::vector<std::string> Paths() const;
    // Adds path unless it is there already.
    void AddPath(const std::string& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace lk::gui
