// The main window's side of the similar entries: the search on the chosen
// list or after a run, and the lines a person chose removed as a run.
#include "app/form1.hpp"

#include "app/similar_window.hpp"
#include "filter/similar_messages.hpp"
#include "kobaltsammlung/files.hpp"

#include <QAction>

#include <algorithm>

namespace lk::gui {

QString Form1::CheckSimilarCaption()
{
    return QStringLiteral("Ähnliche Einträge &prüfen…");
}

// No menu bar, so that the window keeps its size and controls: the command
// sits in the window's context menu, with a key of its own.
void Form1::CreateSimilarAction()
{
    similarAction_ = new QAction(CheckSimilarCaption(), this);
    similarAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    similarAction_->setShortcutContext(Qt::WindowShortcut);
    connect(similarAction_, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (!busy_ && currentFile_ != kNoFile) {
                CheckSimilar(currentFile_);
            }
        });
    });
    addAction(similarAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

SimilarWindow* Form1::CheckSimilar(const std::string& path)
{
    if (busy_) {
        return nullptr;
    }
    if (!FileExists(path)) {
        ShowMessage(MessageText(messages::kFileNotFoundBecause, WhyNoFile(path)),
                    MessageIcon::Critical);
        return nullptr;
    }
    return ShowSimilarWindow(this, path, ReadOptions(), *boxes_,
                             [this](const std::string& list, const std::vector<uint64_t>& lines,
                                    const std::vector<std::string>& contents) {
                                 Guarded([&] { RemoveChosenLines(list, lines, contents); });
                             });
}

bool Form1::HeldBySimilarWindow(const std::string& path) const
{
    // The class has no meta-object of its own for findChildren to tell it by.
    const QList<QWidget*> children = findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [&path](const QWidget* child) {
        const auto* window = dynamic_cast<const SimilarWindow*>(child);
        return window != nullptr && window->Holds(path);
    });
}

void Form1::RemoveChosenLines(const std::string& path, const std::vector<uint64_t>& lines,
                              const std::vector<std::string>& contents)
{
    FilterFile(path, &lines, &contents);
}

} // namespace lk::gui
