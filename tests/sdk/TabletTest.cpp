// The stand-in host's tablet: controls keep their state and register while alive.
#include "sdk/velmora/UserEvents.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <gtest/gtest.h>

namespace {

// Exercises the host's tablet controls and its file manager without a running host. Controls are
// created, set, read back as text and deleted, while this listener records which elements reported
// a value change or a push, in separate lists. User input goes through deliverValueChange and
// deliverPush, which act on the control and then reach the listener. The tablet and the file
// manager are single shared instances, so the tests count relative to what is there or clean up
// after themselves.
struct RecordingListener : velmora::mvTUIListener {
    void tabletValueEvent(velmora::mvTUIElement* element) override { valueEvents.push_back(element); }
    void tabletPushEvent(velmora::mvTUIElement* element) override { pushEvents.push_back(element); }
    std::vector<velmora::mvTUIElement*> valueEvents;
    std::vector<velmora::mvTUIElement*> pushEvents;
};

size_t controlCount() { return velmora::mvVRTui::instance()->controls().size(); }

TEST(Tablet, ControlsRegisterUnderFreshIdsAndLeaveWhenDeleted)
{
    // The tablet is shared by the whole process, so the test compares with this count and not with
    // zero.
    const size_t before = controlCount();
    auto* tab = new velmora::mvTUITab("T", velmora::mvVRTui::instance()->topFolder->getID());
    auto* label = new velmora::mvTUILabel("L", tab->getID());
    EXPECT_NE(tab->getID(), label->getID());
    EXPECT_EQ(label->getParentID(), tab->getID());
    EXPECT_EQ(velmora::mvVRTui::instance()->find(label->getID()), label);
    EXPECT_EQ(controlCount(), before + 2);
    // Read before the delete, since the label can't be asked for its id afterwards.
    const int labelId = label->getID();
    delete label;
    EXPECT_EQ(velmora::mvVRTui::instance()->find(labelId), nullptr);
    delete tab;
    EXPECT_EQ(controlCount(), before);
}

TEST(Tablet, GettersReturnTheLastValueSet)
{
    velmora::mvTUIFloatSlider slider("s", 0, true);
    slider.setValue(3.5f);
    slider.setMin(-1.0f);
    slider.setMax(9.0f);
    EXPECT_EQ(slider.getValue(), 3.5f);
    EXPECT_EQ(slider.getMin(), -1.0f);
    EXPECT_EQ(slider.getMax(), 9.0f);

    velmora::mvTUIToggleButton toggle("t", 0, true);
    toggle.setState(false);
    EXPECT_FALSE(toggle.getState());

    velmora::mvTUIColorButton color("c", 0);
    color.setColor(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(color.getGreen(), 0.2f);
    EXPECT_EQ(color.getAlpha(), 0.4f);

    // Value first, then minimum and maximum in brackets, with no trailing zeros.
    EXPECT_EQ(slider.valueText(), "3.5 [-1, 9]") << "a slider shows its value and its range";
    EXPECT_EQ(toggle.valueText(), "off");
    EXPECT_EQ(color.valueText(), "0.1,0.2,0.3,0.4");
    velmora::mvTUIEditFloatField field("f", 0, 0.25f);
    EXPECT_EQ(field.valueText(), "0.25");

    // The name given at construction and the label shown are separate: setting the label must
    // leave the name alone.
    velmora::mvTUILabel label("name", 0);
    label.setLabel("shown");
    EXPECT_EQ(label.getName(), "name");
    EXPECT_EQ(label.getLabel(), "shown");
}

TEST(Tablet, UserChangeSetsTheValueThenTellsTheListener)
{
    RecordingListener listener;
    velmora::mvTUIEditFloatField field("f", 0, 1.0f);
    field.setEventListener(&listener);
    EXPECT_TRUE(velmora::deliverValueChange(&field, "2.5"));
    EXPECT_EQ(field.getValue(), 2.5f);
    ASSERT_EQ(listener.valueEvents.size(), 1u);
    EXPECT_EQ(listener.valueEvents[0], &field);

    // Text that is no number is refused as a whole: the call returns false, the field keeps 2.5
    // and the listener hears nothing, so its count stays at 1.
    EXPECT_FALSE(velmora::deliverValueChange(&field, "fast"));
    EXPECT_EQ(field.getValue(), 2.5f);
    EXPECT_EQ(listener.valueEvents.size(), 1u);

    velmora::mvTUIButton button("b", 0);
    button.setEventListener(&listener);
    velmora::deliverPush(&button);
    ASSERT_EQ(listener.pushEvents.size(), 1u);
    EXPECT_EQ(listener.pushEvents[0], &button);
}

TEST(Tablet, ValueTextParsing)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    velmora::mvTUIToggleButton toggle("t", 0, false);
    // Only the exact words pass; an empty text is refused and not taken as off.
    for (const Case& c : {Case{"on", true}, Case{"off", true}, Case{"yes", false}, Case{"", false}})
        EXPECT_EQ(toggle.setValueFromText(c.text), c.accepted) << c.text;

    velmora::mvTUIColorButton color("c", 0);
    // A colour needs exactly four numbers: three are too few, five too many.
    for (const Case& c : {Case{"1,0,0,1", true}, Case{"1,0,0", false}, Case{"1,0,0,1,1", false}, Case{"a,b,c,d", false}})
        EXPECT_EQ(color.setValueFromText(c.text), c.accepted) << c.text;

    velmora::mvTUIFloatSlider slider("s", 0, true);
    // The whole text has to be a number. An exponent is allowed, but "12m" is refused for the
    // letter left over after 12.
    for (const Case& c : {Case{"12", true}, Case{"-0.5", true}, Case{"1e3", true}, Case{"12m", false}, Case{"", false}})
        EXPECT_EQ(slider.setValueFromText(c.text), c.accepted) << c.text;

    velmora::mvTUIEditFloatField field("f", 0, 0.0f);
    // The accepted text comes first, so the three refused after it have a value they could spoil;
    // the check below the loop relies on this order.
    for (const Case& c : {Case{"0.005", true}, Case{"20 degrees", false}, Case{"1,5", false}, Case{" ", false}})
        EXPECT_EQ(field.setValueFromText(c.text), c.accepted) << c.text;
    EXPECT_EQ(field.getValue(), 0.005f) << "a refused text leaves the value";
}

// The file manager hands a file to the handler of the text after its last
// dot, whatever its case; the first registered wins; no dot, no handler.
TEST(FileManager, ChoosesTheHandlerByTheLastExtensionIgnoringCase)
{
    velmora::mvVRFileManager& files = *velmora::mvVRFileManager::instance();
    // An earlier registration of the same extension would win over the handlers below.
    ASSERT_TRUE(files.handlers().empty()) << "an earlier test left file handlers";
    const velmora::FileHandler nfi = {nullptr, nullptr, nullptr, "nfi"};
    const velmora::FileHandler nfix = {nullptr, nullptr, nullptr, "nfix"};
    // Same extension as the first record but another object, so comparing addresses tells which of
    // the two was chosen.
    const velmora::FileHandler second = {nullptr, nullptr, nullptr, "nfi"};
    files.registerFileHandler(&nfi);
    files.registerFileHandler(&nfix);
    files.registerFileHandler(&second);
    EXPECT_EQ(files.findHandler("wall.nfi"), &nfi);
    EXPECT_EQ(files.findHandler("WALL.NFI"), &nfi) << "extensions compare without regard to case";
    // Three dots in this path: the leading one, the one in the directory name and the one before
    // nfix, which alone counts.
    EXPECT_EQ(files.findHandler("./scans.v2/wall.nfix"), &nfix) << "the text after the last dot";
    EXPECT_EQ(files.findHandler("wall.nfi.txt"), nullptr);
    // The whole name equals a registered extension, but without a dot it has none.
    EXPECT_EQ(files.findHandler("nfi"), nullptr);
    EXPECT_EQ(files.loadFile("wall.nfi", nullptr), -1) << "a record without a load callback opens nothing";
    // The manager hands back the very addresses it was given, and these records are locals, so
    // they must be taken out before the test returns. It also leaves the manager empty for later
    // tests.
    for (const velmora::FileHandler* handler : {&nfi, &nfix, &second}) EXPECT_EQ(files.unregisterFileHandler(handler), 0);
    // Already removed by the loop, so a second removal reports -1.
    EXPECT_EQ(files.unregisterFileHandler(&nfi), -1);
}

} // namespace
