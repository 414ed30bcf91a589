// The view tree: attachment order, ownership and geometry of views in a
// window, independent of any toolkit.
#include "platform/kits/controls.h"
#include "platform/kits/view.h"
#include "platform/kits/window.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// One log shared by windows and views, in the order things happen. It is global because views
// still write to it from their destructors. Entries carry over from test to test, so clear it
// before comparing.
std::vector<std::string> events;

class RecordingWindow : public BWindow {
public:
    RecordingWindow() : BWindow(BRect(100, 50, 419, 209), "test") {}
    void FrameResized(float w, float h) override { events.push_back("resized " + std::to_string(int(w)) + "x" + std::to_string(int(h))); }

protected:
    // The three window hooks below log under words of their own, so their order against the view's
    // own attached and detached entries can be checked.
    void ViewAttached(BView* v) override { events.push_back(std::string("peer ") + v->Name()); }
    void ViewDetached(BView* v) override { events.push_back(std::string("unpeer ") + v->Name()); }
    void ViewChanged(BView* v) override { events.push_back(std::string("changed ") + v->Name()); }
};

class RecordingView : public BView {
public:
    RecordingView(const char* name, BRect frame = BRect(0, 0, 99, 49)) : BView(frame, name, 0x1212, 0) {}
    // Name() still works here because the BView part is destroyed only after this body.
    ~RecordingView() override { events.push_back(std::string("deleted ") + Name()); }
    void AttachedToWindow() override {
        // Logged before the child is added, so the parent's entry comes ahead of the child's. Only
        // the name "parent" adds one; if every view did, each new child would make another without
        // end.
        events.push_back(std::string("attached ") + Name());
        // A view that builds its children once it is in a window, as the
        // settings panel does.
        if (std::string(Name()) == "parent") AddChild(new RecordingView("made-on-attach"));
    }
    void DetachedFromWindow() override { events.push_back(std::string("detached ") + Name()); }
};

TEST(ViewTree, AttachRunsOncePerViewParentsFirstAndChildrenMadeOnAttachToo) {
    events.clear();
    auto* w = new RecordingWindow;
    auto* parent = new RecordingView("parent");
    parent->AddChild(new RecordingView("early-child"));
    // Having a parent is not enough: the window is set only once the parent itself is in one.
    EXPECT_EQ(parent->ChildAt(0)->Window(), nullptr);
    w->AddChild(parent);
    // made-on-attach comes before early-child although it was added later: its parent is already
    // in the window, so AddChild attaches it at once, inside the parent's hook. It must not appear
    // again when the parent's remaining children are attached.
    std::vector<std::string> want = {"peer parent",          "attached parent",    "peer made-on-attach",
                                     "attached made-on-attach", "peer early-child", "attached early-child"};
    EXPECT_EQ(events, want);
    EXPECT_EQ(parent->Window(), w);
    ASSERT_EQ(parent->CountChildren(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parent->ChildAt(i)->Window(), w);
        EXPECT_EQ(parent->ChildAt(i)->Parent(), parent);
    }

    events.clear();
    delete w;  // owns the views
    // These entries are checked for presence first, because pos gives the log's length for a
    // missing one, and a missing "deleted parent" would then pass as coming last.
    EXPECT_NE(std::find(events.begin(), events.end(), "detached early-child"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "deleted parent"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "deleted made-on-attach"), events.end());
    // Children are detached before their parent, and everything is detached
    // before anything is deleted.
    auto pos = [](const char* e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    EXPECT_LT(pos("detached early-child"), pos("detached parent"));
    EXPECT_LT(pos("detached parent"), pos("deleted parent"));
}

TEST(ViewTree, BoundsAreInOwnCoordinatesWithInclusiveEdges) {
    RecordingView v("v", BRect(10, 80, 290, 130));
    // Width and height are differences of the edges: 290 - 10 = 280 and 130 - 80 = 50. With both
    // edges included that covers 281 x 51 pixels.
    EXPECT_EQ(v.Bounds(), BRect(0, 0, 280, 50));
    EXPECT_EQ(v.Frame(), BRect(10, 80, 290, 130));
    RecordingWindow w;
    // From the frame 100, 50, 419, 209: a window 320 x 160 pixels large has its last edges at 319
    // and 159.
    EXPECT_EQ(w.Bounds(), BRect(0, 0, 319, 159));
    // Nothing has shown the window yet, and it must start out hidden.
    EXPECT_TRUE(w.IsHidden());
}

TEST(ViewTree, AViewCannotHaveTwoParents) {
    RecordingView a("a"), b("b");
    auto* c = new RecordingView("c");
    a.AddChild(c);
    // Must be refused without effect: c stays with a, and b gains no child.
    b.AddChild(c);
    EXPECT_EQ(c->Parent(), &a);
    EXPECT_EQ(b.CountChildren(), 0);
    EXPECT_TRUE(a.RemoveChild(c));
    EXPECT_EQ(c->Parent(), nullptr);
    // RemoveChild gave ownership back. Without it, a would delete c as well.
    delete c;
}

// Every change a window shows of a view or control reaches the window by
// the one hook, once per change, and only while the view is in it.
TEST(ViewTree, EachChangeReachesTheWindowOnceThroughOneHook) {
    RecordingWindow w;
    // The views are on the heap because the window deletes those still in it when it goes.
    auto* plain = new BView(BRect(0, 0, 9, 9), "plain", B_FOLLOW_NONE, 0);
    auto* text = new BStringView(BRect(0, 10, 99, 29), "text", "before");
    auto* slider = new BSlider(BRect(0, 30, 99, 59), "slider", "Speed", nullptr, 1, 10);
    w.AddChild(plain);
    w.AddChild(text);
    w.AddChild(slider);
    struct Change {
        const char* name;
        std::function<void()> make;
        const char* view;
    };
    // The actions use the pointers above, so all three views must stay in the window until the
    // loop is over.
    const Change changes[] = {
        {"a view's size", [&] { plain->ResizeTo(19, 19); }, "plain"},
        {"a view's colour", [&] { plain->SetViewColor(rgb_color{1, 2, 3, 255}); }, "plain"},
        {"a label's text", [&] { text->SetText("after"); }, "text"},
        {"a slider's value", [&] { slider->SetValue(4); }, "slider"},
        {"a slider's label", [&] { slider->SetLabel("Rotations"); }, "slider"},
        {"a slider's limit labels", [&] { slider->SetLimitLabels("slow", "fast"); }, "slider"},
        {"a slider's hash marks", [&] { slider->SetHashMarks(B_HASH_MARKS_BOTTOM); }, "slider"},
        {"a slider's hash mark count", [&] { slider->SetHashMarkCount(10); }, "slider"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        events.clear();
        c.make();
        // Compares the whole log, so a second notice, a resize entry or a notice for another view
        // fails as well as a missing one.
        EXPECT_EQ(events, std::vector<std::string>{std::string("changed ") + c.view});
    }
    // Out of the window, a change reaches nobody.
    ASSERT_TRUE(w.RemoveChild(text));
    // Drops whatever the removal itself logged, so that only the text change is judged.
    events.clear();
    text->SetText("unseen");
    EXPECT_EQ(events, std::vector<std::string>{});
    // No longer in the window, so the window will not delete it.
    delete text;
}

}  // namespace
