// Every output kind's row reaches each place built from the table: the three conversion menus,
// the command that runs it, the CLI's name and usage, the settings file and the options page.

#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <set>

#include "convert/output_kinds.h"
#include "main_window_fixture.h"
#include "settings/converter_settings.h"
#include "settings/options_dialog.h"

namespace {

// The command of the entry with this text in `menu`, -1 when there is none.
int commandOf(const QMenu* menu, MessageId caption) {
    const std::string_view text = catalogText(caption, Language::Chinese);
    for (const QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
            return a->data().toInt();
    return -1;
}

class OutputKindRowsTest : public CreatedWindowTest {};

TEST_F(OutputKindRowsTest, EveryRowHasItsMenuEntriesCommandCliNameAndOptionsPage) {
    ASSERT_EQ(outputKinds().size(), kOutputKindCount);
    const QMenu* action = window->menuBar()->actions().at(2)->menu();
    const QMenu* popup = window->listPopup()->actions().at(0)->menu();
    ConverterSettings settings;
    OptionsDialogLinks links;
    links.settings = &settings;
    Tfrmoption options(links);
    const auto* tree = options.findChild<QTreeWidget*>(QStringLiteral("optiontree"));
    ASSERT_NE(tree, nullptr);
    std::set<std::string> sections;
    for (const SettingSection& section : settingSections()) sections.insert(section.name);

    std::set<std::string> names, extensions;
    std::vector<OutputKind> ran;
    for (const OutputKindRow& row : outputKinds()) {
        SCOPED_TRACE(row.name);
        const int command = static_cast<int>(convertCommand(row.kind));
        EXPECT_EQ(commandOf(action, row.menuCaption), command);
        EXPECT_EQ(commandOf(window->convertMenu(), row.dropDownCaption), command);
        EXPECT_EQ(commandOf(popup, row.popupCaption), command);
        window->setCommandHandler(convertCommand(row.kind),
                                  [&ran, kind = row.kind] { ran.push_back(kind); });
        window->runCommand(convertCommand(row.kind));

        OutputKind named;
        ASSERT_TRUE(outputKindFromName(row.name, named));
        EXPECT_EQ(named, row.kind);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(row.extension, std::string(".") + row.name);
        EXPECT_TRUE(extensions.insert(row.extension).second);
        EXPECT_NE(outputKindNames().find(row.name), std::string::npos);
        ASSERT_NE(row.create, nullptr);
        EXPECT_NE(row.create(), nullptr);
        // A kind with options has both its section and its page (APE has neither).
        EXPECT_EQ(row.settingsSection == nullptr, row.optionsPage == nullptr);
        if (row.optionsPage) {
            EXPECT_TRUE(sections.count(row.settingsSection)) << row.settingsSection;
            EXPECT_EQ(tree->findItems(QString::fromUtf8(row.optionsPage), Qt::MatchExactly).size(),
                      1);
        }
        EXPECT_NE(std::string(row.tagFormat), "");
    }
    EXPECT_EQ(ran.size(), kOutputKindCount);
    for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(ran[i]), i);
}

}  // namespace
