/*
 * Exercises the object tree itself: searches, ownership, reordering, inherited transforms, colours
 * and flags, the update and input walks, destruction, and weak references. Parents own their
 * children, so the trees are built with new and go with a root on the stack or under the object
 * manager. World and in-tree values are refreshed by UpdateEffectiveFlags, which tests call
 * between a change and its check. In walks, probes write to a shared journal, and its lines show
 * who was visited and in what order.
 */
#include "engine/objects/game_object.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/objects/object_test_support.h"

namespace {

class GameObjectTest : public cObjectTest {};

// ---- searches -------------------------------------------------------------------------------

TEST_F(GameObjectTest, PathsTryOnlyTheFirstChildOfEachName)
{
    cGameObject root("root", nullptr);
    cGameObject* a1 = new cGameObject("a", &root);
    cGameObject* a2 = new cGameObject("a", &root);
    cGameObject* b = new cGameObject("b", a2);

    // The path settles on the first "a" and does not go back to try the second, which does have a
    // "b".
    EXPECT_EQ(root.FindByPath("a/b"), nullptr);
    EXPECT_EQ(root.FindDescendant("b"), b);
    // A trailing slash is ignored, whereas the empty path below finds nothing rather than the
    // object itself.
    EXPECT_EQ(root.FindByPath("a/"), a1);
    EXPECT_EQ(root.FindByPath("a"), a1);
    EXPECT_EQ(root.FindChild("a"), a1);
    EXPECT_EQ(root.FindChild("b"), nullptr);
    EXPECT_EQ(root.FindByPath("x/b"), nullptr);
    EXPECT_EQ(root.FindByPath(""), nullptr);
    EXPECT_EQ(a2->FindByPath("b"), b);
    EXPECT_EQ(root.FindDescendant("root"), nullptr);  // the object itself is not tested
    EXPECT_EQ(root.FindDescendant("A"), nullptr);     // names are compared exactly
}

TEST_F(GameObjectTest, CollectingGoesInListOrderAndPreOrder)
{
    // The tree is root > {x1 > {x2 > x3, y > x4}, x5}. The search goes on below a match, so x2 is
    // found under x1, and below a non-match, so x4 is found under y.
    cGameObject root("root", nullptr);
    cGameObject* x1 = new cGameObject("x", &root);
    cGameObject* x2 = new cGameObject("x", x1);
    cGameObject* x3 = new cGameObject("x", x2);
    cGameObject* y = new cGameObject("y", x1);
    cGameObject* x4 = new cGameObject("x", y);
    cGameObject* x5 = new cGameObject("x", &root);

    std::vector<cGameObject*> found;
    root.CollectDescendants(found, "x");
    EXPECT_EQ(found, (std::vector<cGameObject*>{x1, x2, x3, x4, x5}));
    EXPECT_EQ(root.FindDescendant("x"), x1);

    found.clear();
    root.CollectChildren(found, "x");
    EXPECT_EQ(found, (std::vector<cGameObject*>{x1, x5}));
}

// From 1 the direct children give card1 and card2; card3 sits under deck, so the count ends there
// and card4 is not reached. Searching descendants finds card3 and goes on to card4. Starting at 0
// or 3 among the children gives nothing because that very number is missing, and "card01" does not
// stand in for 1.
TEST_F(GameObjectTest, NumberedChildrenStopAtTheFirstMissingNumber)
{
    cGameObject root("root", nullptr);
    for (const char* name : {"card1", "card2", "card4", "card01"})
        new cGameObject(name, &root);
    cGameObject* deck = new cGameObject("deck", &root);
    new cGameObject("card3", deck);

    struct cCase {
        int32_t first;
        bool descendants;
        std::vector<std::string> names;
    };
    const cCase cases[] = {
        {1, false, {"card1", "card2"}},
        {2, false, {"card2"}},
        {3, false, {}},
        {0, false, {}},
        {1, true, {"card1", "card2", "card3", "card4"}},
        {std::numeric_limits<int32_t>::max(), false, {}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<cGameObject*> found;
        if (c.descendants)
            root.CollectNumberedDescendants(found, "card", c.first);
        else
            root.CollectNumberedChildren(found, "card", c.first);
        EXPECT_EQ(Names(found), c.names);
    }
}

TEST_F(GameObjectTest, FindChildByPropertyComparesTheTextExactly)
{
    cGameObject root("root", nullptr);
    cGameObject* first = new cGameObject("first", &root);
    cGameObject* second = new cGameObject("second", &root);
    // The trailing space makes this a different text. As first comes earlier in the list, a
    // trimming comparison would return it instead.
    SetPropertyValue(first->GetProperties(), "slot", "2 ");
    SetPropertyValue(second->GetProperties(), "slot", "2");
    SetPropertyValue(second->GetProperties(), "sort", "7");
    EXPECT_EQ(root.FindChildByProperty("slot", "2"), second);
    EXPECT_EQ(root.FindChildByProperty("sort", "7"), second);  // built-in properties read too
    EXPECT_EQ(root.FindChildByProperty("sort", "0"), first);
    EXPECT_EQ(root.FindChildByProperty("slot", "3"), nullptr);
}

// ---- the tree -------------------------------------------------------------------------------

TEST_F(GameObjectTest, ParentsOwnTheirChildrenAndDestructionDetaches)
{
    cGameObject root("root", nullptr);
    cGameObject* a = new cGameObject("a", &root);
    cGameObject* b = new cGameObject("b", &root);
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(a->GetTransform().m_parent, &root.GetTransform());
    EXPECT_TRUE(root.IsChild(b));

    // A child may be deleted directly: its destructor takes it out of the parent's list, so root
    // does not delete it again.
    delete a;
    ASSERT_EQ(root.GetChildren().size(), 1u);
    EXPECT_EQ(root.GetChildren()[0].get(), b);

    // Detached, the object is the caller's; reattached, the new parent's.
    b->SetParent(nullptr, false);
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetTransform().m_parent, nullptr);
    std::unique_ptr<cGameObject> holder(b);
    cGameObject other("other", nullptr);
    holder.release()->SetParent(&other, false);
    EXPECT_TRUE(other.IsChild(b));
}

// The chain is root > a > b > c, so putting a under c, or under itself, would cut it off from root
// in a loop. SetParent refuses and leaves the tree as it was.
TEST_F(GameObjectTest, ACycleIsRefusedWithAnError)
{
    cGameObject root("root", nullptr);
    cGameObject* a = new cGameObject("a", &root);
    cGameObject* b = new cGameObject("b", a);
    cGameObject* c = new cGameObject("c", b);

    a->SetParent(c, false);
    EXPECT_TRUE(Logged("Error: SetParent: \"a\" cannot go under \"c\""));
    a->SetParent(a, true);
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_TRUE(root.IsChild(a));

    // Up the tree is fine.
    c->SetParent(&root, false);
    EXPECT_EQ(root.GetChildren().size(), 2u);
    EXPECT_TRUE(b->GetChildren().empty());
}

// true moves the child to the front and false to the back: "abcd" becomes "cabd", then "cbda".
TEST_F(GameObjectTest, ReorderingMovesOneChildAndKeepsTheOthersOrder)
{
    cGameObject root("root", nullptr);
    for (const char* name : {"a", "b", "c", "d"})
        new cGameObject(name, &root);
    auto order = [&root] {
        std::string names;
        for (const auto& child : root.GetChildren())
            names += child->GetName();
        return names;
    };
    root.FindChild("c")->MoveInParent(true);
    EXPECT_EQ(order(), "cabd");
    root.FindChild("a")->MoveInParent(false);
    EXPECT_EQ(order(), "cbda");
    // An object that is not in the list is ignored, and so is a move without a parent.
    cGameObject stranger("x", nullptr);
    root.ReorderChild(&stranger, true);
    stranger.MoveInParent(true);
    EXPECT_EQ(order(), "cbda");
}

TEST_F(GameObjectTest, KeepWorldHoldsTheWorldMatrixUnderAMovedScaledParent)
{
    cGameObject root("root", nullptr);
    cGameObject* from = new cGameObject("from", &root);
    cGameObject* to = new cGameObject("to", &root);
    from->GetTransform().m_localMatrix.MakeTranslation({10, 0, 0});
    to->GetTransform().m_localMatrix.MakeScaleTranslation({5, -3, 2}, {2, 2, 2});
    cGameObject* child = new cGameObject("child", from);
    child->GetTransform().m_localMatrix.MakeTranslation({1, 2, 3});
    for (cGameObject* o : {from, to, child})
        o->GetTransform().m_worldDirty = true;
    root.UpdateEffectiveFlags(false, false);
    const cMatrix before = child->GetTransform().m_worldMatrix;
    EXPECT_FLOAT_EQ(before.m[12], 11.0f);

    // The world position (11, 2, 3) must hold under a parent at (5, -3, 2) with scale 2, so the
    // local matrix becomes scale 0.5 with translation (3, 2.5, 0.5).
    child->SetParent(to, true);
    root.UpdateEffectiveFlags(false, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(child->GetTransform().m_worldMatrix.m[i], before.m[i], 1e-5f) << i;

    // Without keep-world the local matrix stays and the new parent's world applies.
    child->SetParent(from, false);
    root.UpdateEffectiveFlags(false, false);
    // With the local translation of 3 left from the first move, world x is 10 + 3 = 13.
    EXPECT_FLOAT_EQ(child->GetTransform().m_worldMatrix.m[12], 10.0f + child->GetTransform().m_localMatrix.m[12]);

    // A move not yet passed down is where the object is kept.
    child->GetTransform().m_localMatrix.MakeTranslation({-4, 1, 0});
    child->GetTransform().m_worldDirty = true;
    // The pass has not run since the local matrix changed, so the stored world matrix is out of
    // date here. SetParent has to work from the new local one: x is 10 - 4 = 6, and the scale is
    // back to 1 because MakeTranslation replaced the whole matrix.
    child->SetParent(to, true);
    root.UpdateEffectiveFlags(false, false);
    EXPECT_NEAR(child->GetTransform().m_worldMatrix.m[12], 6.0f, 1e-5f);
    EXPECT_NEAR(child->GetTransform().m_worldMatrix.m[13], 1.0f, 1e-5f);
    EXPECT_NEAR(child->GetTransform().m_worldMatrix.m[0], 1.0f, 1e-5f);
}

// part is two levels below the parent that changes, and nothing marks its colour dirty by hand, so
// the move itself has to make the next pass recompute the colours of the moved subtree. With
// form's and part's own colours at 1, part takes 0.25 alpha and 0.5 green from faded.
TEST_F(GameObjectTest, AMovedObjectTakesItsNewParentsColour)
{
    cGameObject root("root", nullptr);
    cGameObject* faded = new cGameObject("faded", &root);
    cGameObject* opaque = new cGameObject("opaque", &root);
    faded->GetTransform().SetColor(1.0f, 0.5f, 1.0f, 0.25f);
    cGameObject* form = new cGameObject("form", opaque);
    cGameObject* part = new cGameObject("part", form);
    root.UpdateEffectiveFlags(false, false);
    // Keeping the world applies to the matrix, not to the colour, so both values must give the
    // same result.
    for (const bool keepWorld : {false, true}) {
        form->SetParent(faded, keepWorld);
        root.UpdateEffectiveFlags(false, false);
        EXPECT_FLOAT_EQ(part->GetTransform().m_worldColor[3], 0.25f) << keepWorld;
        EXPECT_FLOAT_EQ(part->GetTransform().m_worldColor[1], 0.5f) << keepWorld;
        // Back under an opaque parent, nothing of the faded one's colour stays below it.
        form->SetParent(opaque, keepWorld);
        root.UpdateEffectiveFlags(false, false);
        for (cGameObject* object : {form, part})
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(object->GetTransform().m_worldColor[i], 1.0f) << object->GetName() << i << keepWorld;
    }
}

// Setters change an object's own flags at once, but the in-tree flags, which combine them with
// those of the parents, wait for UpdateEffectiveFlags. b stays visible by its own flag throughout
// and follows a in the tree.
TEST_F(GameObjectTest, EffectiveFlagsFollowTheParentsAtTheNextPass)
{
    cGameObject root("root", nullptr);
    cGameObject* a = new cGameObject("a", &root);
    cGameObject* b = new cGameObject("b", a);
    EXPECT_TRUE(b->IsVisibleInTree());
    EXPECT_TRUE(b->IsEnabledInTree());

    a->SetVisible(false);
    a->SetEnabled(false);
    EXPECT_TRUE(b->IsVisibleInTree());  // the in-tree flags lag
    root.UpdateEffectiveFlags(false, false);
    EXPECT_FALSE(a->IsVisibleInTree());
    EXPECT_FALSE(b->IsVisibleInTree());
    EXPECT_FALSE(b->IsEnabledInTree());
    EXPECT_TRUE(b->IsVisible());

    a->SetVisible(true);
    a->GetTransform().m_color[3] = 0.5f;
    a->GetTransform().m_colorDirty = true;
    root.UpdateEffectiveFlags(false, false);
    EXPECT_TRUE(b->IsVisibleInTree());
    EXPECT_FALSE(b->IsEnabledInTree());
    EXPECT_FLOAT_EQ(b->GetTransform().m_worldColor[3], 0.5f);  // a recomputed colour reaches the children
}

TEST_F(GameObjectTest, SortRecursiveReachesTheWholeSubtree)
{
    cGameObject root("root", nullptr);
    cGameObject* a = new cGameObject("a", &root);
    cGameObject* b = new cGameObject("b", a);
    cGameObject* c = new cGameObject("c", &root);
    a->SetSortRecursive(4);
    EXPECT_EQ(a->GetSort(), 4);
    EXPECT_EQ(b->GetSort(), 4);
    EXPECT_EQ(c->GetSort(), 0);
    EXPECT_EQ(root.GetSort(), 0);
}

// ---- update and deletion --------------------------------------------------------------------

TEST_F(GameObjectTest, PendingDeletionsWaitForTheirParentsUpdate)
{
    // A pending child is deleted by its parent's own walk. root does not update below the
    // invisible "hidden", so "waiting" survives the first Update. "shown" is walked, and there
    // being invisible does not hold back a pending deletion, so "invisible" goes at once.
    cGameObject root("root", nullptr);
    cGameObject* hidden = new cGameObject("hidden", &root);
    hidden->SetVisible(false);
    cGameObject* waiting = new cGameObject("waiting", hidden);
    waiting->ScheduleDelete();
    cGameObject* shown = new cGameObject("shown", &root);
    cGameObject* invisible = new cGameObject("invisible", shown);
    invisible->SetVisible(false);
    invisible->ScheduleDelete();
    EXPECT_TRUE(invisible->IsPendingDelete());

    root.Update(0.1f);
    EXPECT_TRUE(shown->GetChildren().empty());  // deleted although invisible
    ASSERT_EQ(hidden->GetChildren().size(), 1u);  // its parent updated nothing below it
    EXPECT_EQ(hidden->GetChildren()[0].get(), waiting);

    hidden->SetVisible(true);
    root.Update(0.1f);
    EXPECT_TRUE(hidden->GetChildren().empty());
}

TEST_F(GameObjectTest, AChildThatChangesTheListEndsItsParentsWalk)
{
    cGameObject root("root", nullptr);
    cProbe* first = new cProbe("first", &root, &m_journal);
    cProbe* second = new cProbe("second", &root, &m_journal);
    int added = 0;
    first->m_onUpdate = [&](cProbe*) {
        if (added++ == 0)
            new cProbe("third", &root, &m_journal);
    };

    root.Update(0.0f);
    // Adding "third" changed the list under the walk, which then ended: "second" misses this pass
    // and runs in the next one.
    EXPECT_EQ(m_journal, std::vector<std::string>{"update first"});
    m_journal.clear();
    root.Update(0.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"update first", "update second", "update third"}));

    // A pending deletion does not count as a change: the walk goes on.
    m_journal.clear();
    first->ScheduleDelete();
    root.Update(0.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"update second", "update third"}));
    EXPECT_EQ(root.GetChildren()[0].get(), second);
}

// The list shrinks from two children to none within one step, so the walk has to check it again
// after the deletion instead of relying on a size taken earlier.
TEST_F(GameObjectTest, AnOnDeleteHandlerThatShortensTheListIsNeverReadPast)
{
    // The pending child's "on_delete" deletes the sibling after it while the walk stands on it.
    struct cKiller {
        cGameObject* victim = nullptr;
        void OnDelete(cGameObject*) { delete victim; }
    } killer;
    cGameObject root("root", nullptr);
    cGameObject* doomed = new cGameObject("doomed", &root);
    killer.victim = new cProbe("victim", &root, &m_journal);
    doomed->SetEventHandler("on_delete", MakeCallback(&killer, &cKiller::OnDelete));
    doomed->ScheduleDelete();
    root.Update(0.0f);
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_TRUE(m_journal.empty());
}

// An object fires "on_delete" before its children are destroyed, and children go from the back of
// the list. That gives parent, last, grand2, grand1, first.
TEST_F(GameObjectTest, DeletingAParentRunsOnDeleteTopDownChildrenLastFirst)
{
    cEventRecorder recorder;
    auto* parent = new cGameObject("parent", nullptr);
    cGameObject* first = new cGameObject("first", parent);
    cGameObject* last = new cGameObject("last", parent);
    new cGameObject("grand1", last);
    new cGameObject("grand2", last);
    std::vector<cGameObject*> all = {parent, first, last, last->FindChild("grand1"), last->FindChild("grand2")};
    std::vector<std::string> types;
    struct cTypeReader {
        std::vector<std::string>* types;
        void OnDelete(cGameObject* sender) { types->push_back(sender->GetType()); }
    } reader{&types};
    for (cGameObject* o : all)
        o->SetEventHandler("on_delete", recorder.Delete());
    // A probe's "on_delete" sees only the base by then.
    cProbe* probe = new cProbe("probe", first, &m_journal);
    probe->SetEventHandler("on_delete", MakeCallback(&reader, &cTypeReader::OnDelete));

    delete parent;
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"on_delete parent", "on_delete last", "on_delete grand2",
                                                        "on_delete grand1", "on_delete first"}));
    // The handler runs from the base destructor, where virtual calls resolve to the base class, so
    // the type reads "object".
    EXPECT_EQ(types, std::vector<std::string>{"object"});
}

// Making first modal again moves its entry to the top instead of adding another: first, second,
// first leaves {second, first}. The last entry is the top.
TEST_F(GameObjectTest, TheModalStackHoldsEachObjectOnceAndLosesDeletedOnes)
{
    cObjectManager* manager = GetObjectManager();
    cGameObject* first = new cGameObject("first", manager->GetRoot());
    cGameObject* second = new cGameObject("second", manager->GetRoot());
    first->SetModal(true);
    second->SetModal(true);
    first->SetModal(true);
    EXPECT_EQ(manager->GetModalStack(), (std::vector<cGameObject*>{second, first}));
    EXPECT_EQ(manager->GetModalTop(), first);

    delete first;
    EXPECT_EQ(manager->GetModalStack(), std::vector<cGameObject*>{second});
    second->SetModal(false);
    EXPECT_EQ(manager->GetModalTop(), nullptr);
}

// ---- weak references and callbacks ----------------------------------------------------------

// Checks, in its own destructor, a reference to its parent.
class cRefChecker : public cGameObject {
public:
    cRefChecker(cGameObject* parent, std::vector<std::string>* journal)
        : cGameObject("checker", parent)
        , m_parentRef(parent)
        , m_journal(journal)
    {
    }
    // When the parent is being deleted, this runs from within its destructor; m_parentRef is still
    // a live member and must already read null.
    ~cRefChecker() override { m_journal->push_back(m_parentRef ? "parent alive" : "parent gone"); }
    void OnClick(cGameObject* sender) { m_journal->push_back("click from " + sender->GetName()); }

    cObjectRef<cGameObject> m_parentRef;
    std::vector<std::string>* m_journal;
};

// The reference is cleared before "on_delete" fires and before the children are destroyed, so
// neither a handler nor a child's destructor can reach the dying parent through it. The two
// journal lines also fix that order: handler first, children after.
TEST_F(GameObjectTest, ReferencesReadNullOnceDestructionHasBegun)
{
    auto* parent = new cGameObject("parent", nullptr);
    cObjectRef<cGameObject> ref(parent);
    struct cWatcher {
        cObjectRef<cGameObject>* ref;
        std::vector<std::string>* journal;
        void OnDelete(cGameObject*) { journal->push_back(ref->Get() != nullptr ? "on_delete: alive" : "on_delete: gone"); }
    } watcher{&ref, &m_journal};
    parent->SetEventHandler("on_delete", MakeCallback(&watcher, &cWatcher::OnDelete));
    new cRefChecker(parent, &m_journal);
    EXPECT_EQ(ref.Get(), parent);

    delete parent;
    EXPECT_EQ(m_journal, (std::vector<std::string>{"on_delete: gone", "parent gone"}));
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref);
}

TEST_F(GameObjectTest, ACallbackToADeletedObjectDoesNothing)
{
    cGameObject root("root", nullptr);
    cGameObject* button = new cGameObject("api_button", &root);
    auto* form = new cRefChecker(&root, &m_journal);
    // The button outlives the form and stays bound to it, so the callback has to notice that its
    // target is gone.
    button->SetEventHandler("on_click", MakeCallback(form, &cRefChecker::OnClick));
    button->FireEvent("on_click");
    EXPECT_EQ(m_journal, std::vector<std::string>{"click from api_button"});

    delete form;
    // Cleared after the delete, because the form's destructor has just written "parent alive".
    m_journal.clear();
    button->FireEvent("on_click");  // the form's memory is gone: AddressSanitizer would object
    EXPECT_TRUE(m_journal.empty());
}

// ---- input ------------------------------------------------------------------------------------

class InputTest : public cObjectTest {
protected:
    // root > a (takes the input) > {a1, a2 > a21}; root > b.
    void SetUp() override
    {
        cObjectTest::SetUp();
        m_root = new cProbe("root", GetObjectManager()->GetRoot(), &m_journal);
        m_a = new cProbe("a", m_root, &m_journal);
        m_a->m_takesInput = true;
        new cProbe("a1", m_a, &m_journal);
        m_a2 = new cProbe("a2", m_a, &m_journal);
        new cProbe("a21", m_a2, &m_journal);
        m_b = new cProbe("b", m_root, &m_journal);
    }

    // Under the scene's root, where modal objects take input.
    cProbe* m_root = nullptr;
    cProbe* m_a = nullptr;
    cProbe* m_a2 = nullptr;
    cProbe* m_b = nullptr;
};

// Each object here gets "begin", and "input" goes down until one takes it. Once a does, a1, a2 and
// a21 still begin but get no input; b is outside that subtree and gets its own.
TEST_F(InputTest, AnObjectThatTakesTheInputBlocksItsSubtree)
{
    m_root->DispatchInput(false);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"begin root", "input root", "begin a", "input a", "begin a1",
                                                   "begin a2", "begin a21", "begin b", "input b"}));
}

TEST_F(InputTest, TheTopModalObjectGetsInputAndPassesItsOwnResultOn)
{
    // Added last under a, it begins after a21. It is modal but below a2 on the stack, so it gets
    // no input.
    cProbe* other = new cProbe("other", m_a, &m_journal);
    other->SetModal(true);
    m_a2->SetModal(true);
    for (bool takes : {false, true}) {
        SCOPED_TRACE(takes);
        m_a2->m_takesInput = takes;
        m_journal.clear();
        m_root->DispatchInput(true);  // blocked: the modal stack is not empty
        std::vector<std::string> expected = {"begin root", "begin a", "begin a1", "begin a2", "input a2", "begin a21"};
        // When a2 does not take the input, its child gets it too; the block on the rest of the
        // tree does not reach below the top modal object.
        if (!takes)
            expected.push_back("input a21");
        expected.insert(expected.end(), {"begin other", "begin b"});
        EXPECT_EQ(m_journal, expected);
    }
}

// The subtrees of a and b do not even get "begin". No UpdateEffectiveFlags is called before the
// dispatch, so the new flags must count at once.
TEST_F(InputTest, InvisibleOrDisabledSubtreesGetNothing)
{
    m_a->SetVisible(false);
    m_b->SetEnabled(false);
    m_root->DispatchInput(false);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"begin root", "input root"}));
}

TEST_F(InputTest, TheStopFlagEndsThePassForEveryLaterObject)
{
    // Otherwise a would take the input and a1's hook would not run.
    m_a->m_takesInput = false;
    cProbe* a1 = static_cast<cProbe*>(m_a->FindChild("a1"));
    // The flag lives on the object manager, so the walks above a1 see it too: a2, a21 and b do not
    // even begin.
    a1->m_onInput = [](cProbe*) { GetObjectManager()->SetInputStopped(true); };
    m_root->DispatchInput(false);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"begin root", "input root", "begin a", "input a", "begin a1",
                                                   "input a1"}));
}

TEST_F(InputTest, AChildThatChangesTheListEndsTheWalk)
{
    m_a->m_takesInput = false;
    // Moving a2 to the front changes a's list, so that walk ends and a2 and a21 are left out this
    // time. root's own list is untouched, so b is still reached.
    static_cast<cProbe*>(m_a->FindChild("a1"))->m_onInput = [this](cProbe*) { m_a2->MoveInParent(true); };
    m_root->DispatchInput(false);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"begin root", "input root", "begin a", "input a", "begin a1",
                                                   "input a1", "begin b", "input b"}));
}

// OnInput returns false with or without a handler: firing "on_input" does not count as taking the
// input.
TEST_F(InputTest, TheBaseInputFiresOnInputAndReturnsFalse)
{
    cGameObject plain("plain", nullptr);
    EXPECT_FALSE(plain.OnInput());
    cEventRecorder recorder;
    plain.SetEventHandler("on_input", recorder.Event());
    EXPECT_FALSE(plain.OnInput());
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"event plain"});
}

} // namespace
