// The main window's side of the key rules: "&Regeln…" opens the dialog, and
// the line under the options names the rules that are on.
#include "app/core/rules_summary.hpp"
#include "app/form1.hpp"
#include "app/rules_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace lk::gui {

void Form1::RulesBTN_Click()
{
    RulesDialog dialog(this, rules_,
                       {currentFile_, MultiColCHK->isChecked(), SepCharLST->currentData().toInt()},
                       dialog_);
    if (dialog.exec() == QDialog::Accepted) {
        rules_ = dialog.Rules();
        RememberOptions();
        ShowRules();
    }
    RulesBTN->setFocus();
}

void Form1::ShowRules()
{
    RulesLBL->SetFullText(FromUtf8(RulesSummary(ReadOptions())));
}

} // namespace lk::gui
