// The binding table on its own: kinds by control, rules by name, the enabling
// rule and the clamp.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "model/settings.h"
#include "tests/support/fakes.h"
#include "ui/qt_field_edit.h"
#include "ui/setting_bindings.h"

namespace vellumar {
namespace {

TEST(SettingBindings, NamesMustBeSettingsOfTheControlsKind) {
    // Parent of the controls made below, which it deletes. It is declared before the bindings, so
    // it outlives the table that points at them.
    QWidget window;
    SettingBindings bindings;
    auto* field = new FieldEdit(0, nullptr, &window);
    EXPECT_THROW(bindings.Add({"SQuality", field}), std::logic_error);  // a choice, not a text
    EXPECT_THROW(bindings.Add({"NoSuchSetting", new QCheckBox(&window)}), std::logic_error);
    EXPECT_THROW(bindings.Add({"ThumbWidth", new QLabel(&window)}), std::logic_error);
    // The fifth value names the setting that switches the control on and off. UseDirList, shown as
    // a check box, can be one; ThumbHeight is refused.
    EXPECT_THROW(bindings.Add({"ThumbWidth", field, nullptr, nullptr, "ThumbHeight"}), std::logic_error);
    EXPECT_THROW(SettingBindings::MakeField("UseDirList", &window), std::logic_error);
    // A refused Add leaves nothing behind in the table.
    EXPECT_TRUE(bindings.Controls().empty());
}

TEST(SettingBindings, CopiesLocksEnablesAndClampsThroughOneTable) {
    QWidget window;
    SettingBindings bindings;
    FieldEdit* width = SettingBindings::MakeField("ThumbWidth", &window);
    EXPECT_EQ(width->LimitBytes(), limits::ThumbWidth);
    FieldEdit* dirFile = SettingBindings::MakeField("DirFile", &window);
    auto* dirLabel = new QLabel(&window);
    auto* quality = new QComboBox(&window);
    for (const char* item : kSQualityItems) quality->addItem(item);
    auto* list = new QCheckBox(&window);
    bindings.Add({"ThumbWidth", width});
    // The label follows the field: with UseDirList off, both are disabled.
    bindings.Add({"DirFile", dirFile, dirLabel, nullptr, "UseDirList", true});
    bindings.Add({"SQuality", quality});
    bindings.Add({"UseDirList", list});
    // Controls come in the order they were added, and the label is not among them.
    EXPECT_EQ(bindings.Controls(), (std::vector<QWidget*>{width, dirFile, quality, list}));
    EXPECT_EQ(bindings.Control("SQuality"), quality);

    TGallerySettings s;
    s.ThumbWidth = "12";
    s.DirFile = "/pics/list.txt";
    s.SQuality = 7;  // outside the list: no item
    s.UseDirList = true;
    bindings.ToControls(s);
    EXPECT_EQ(width->Bytes(), "12");
    EXPECT_EQ(quality->currentIndex(), -1);
    EXPECT_TRUE(list->isChecked());
    // Starts from the defaults, so a setting without a binding must still equal its default
    // afterwards.
    TGallerySettings back;
    bindings.FromControls(back);
    EXPECT_EQ(back.ThumbWidth, "12");
    EXPECT_EQ(back.DirFile, "/pics/list.txt");
    // The 7 does not survive the round trip: the combo box holds no item for it, so its index -1
    // is what is read back.
    EXPECT_EQ(back.SQuality, -1);
    EXPECT_TRUE(back.UseDirList);
    EXPECT_EQ(back.ThumbHeight, TGallerySettings{}.ThumbHeight);  // not bound, not touched

    // Only the check box changes here; s still says true. The rule therefore goes by the control's
    // present state.
    list->setChecked(false);
    bindings.ApplyEnablingRules();
    EXPECT_FALSE(dirFile->isEnabled());
    EXPECT_FALSE(dirLabel->isEnabled());
    bindings.Lock();
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(list->isEnabled());
    // Unlocking does not simply enable everything: the enabling rule still holds for dirFile.
    bindings.Unlock();
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(dirFile->isEnabled());  // the switch is off

    test::FakeMessageBoxes boxes;
    EXPECT_TRUE(bindings.IsClamped(width));
    EXPECT_FALSE(bindings.IsClamped(dirFile));
    EXPECT_TRUE(bindings.ClampField(width, boxes));
    EXPECT_EQ(width->Bytes(), "32");  // raised to the ThumbWidth bound
    // An empty text is no number, so there is nothing to clamp: the call reports failure, shows
    // the box and leaves the field as it was. The single entry in shown also proves that raising
    // 12 to 32 was silent.
    width->SetBytes("");
    EXPECT_FALSE(bindings.ClampField(width, boxes));
    EXPECT_EQ(width->Bytes(), "");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"ErrorBox: '' is not a valid integer value."});
    // A field without a clamp passes, even with a path in it, and adds no message.
    EXPECT_TRUE(bindings.ClampField(dirFile, boxes));
}

}  // namespace
}  // namespace vellumar
