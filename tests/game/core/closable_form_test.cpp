// Closable forms: built from a model whose "close" is clicked through the input pass, and the
// close callback that the owner sets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/object_manager.h"
#include "game/core/closable_form.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/objects/object_test_support.h"

namespace {

// Over the unit square the buttons here are drawn as.
constexpr float kOn = 0.5f;

class ClosableFormTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        if (IsSkipped())
            return;
        AddXmlScene("window", "<m><button name=\"close\" model=\"quad\"/><object name=\"page\"/></m>");
        AddXmlScene("window_without_close", "<m><button name=\"open\" model=\"quad\"/></m>");
    }
    // A press and a release over (x, y) through the input pass.
    void Click(float x, float y)
    {
        Frame(false, x, y);
        Frame(true, x, y);
        Frame(false, x, y);
    }

    cEventRecorder m_closes;
};

TEST_F(ClosableFormTest, AClickOnCloseCallsTheCloseCallbackOnceWithTheForm)
{
    auto* form = new cClosableForm("extras", Root(), "window");
    ASSERT_NE(form->FindChild("close"), nullptr);
    EXPECT_NE(form->FindChild("page"), nullptr);
    form->Show();
    EXPECT_EQ(GetObjectManager()->GetModalTop(), form);

    // Before the owner has set one, nothing happens, and the form stays.
    Click(kOn, kOn);
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);

    form->SetCloseCallback(m_closes.Event());
    Click(kOn, kOn);
    EXPECT_EQ(m_closes.lines, std::vector<std::string>{"event extras"});
    EXPECT_EQ(form->GetState(), cGameForm::kWorking) << "hiding is the callback's business";
    Click(5.0f, 5.0f);
    EXPECT_EQ(m_closes.lines.size(), 1u);
}

TEST_F(ClosableFormTest, WithoutCloseOrWithoutAModelNoClickCloses)
{
    struct cCase {
        const char* model;
        size_t children;
    };
    const cCase cases[] = {{"window_without_close", 1}, {"no_such_window", 0}};
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.model);
        m_log.clear();
        auto* form = new cClosableForm("extras", Root(), c.model);
        EXPECT_EQ(form->GetChildren().size(), c.children);
        form->SetCloseCallback(m_closes.Event());
        form->Show();
        Click(kOn, kOn);
        EXPECT_TRUE(m_closes.lines.empty());
        // Nothing beyond what the resource manager may say of the name.
        for (const std::string& line : m_log)
            EXPECT_NE(line.find(c.model), std::string::npos) << line;
        delete form;
    }
}

TEST_F(ClosableFormTest, ANewCloseCallbackOnlyLowersTheOldOnesCount)
{
    auto* form = new cClosableForm("extras", Root(), "window");
    const tEventHandler first = m_closes.Event();
    form->SetCloseCallback(first);
    EXPECT_EQ(first.UseCount(), 2);
    cEventRecorder other;
    form->SetCloseCallback(other.Event());
    EXPECT_EQ(first.UseCount(), 1);
    form->OnCloseClicked(nullptr);
    EXPECT_TRUE(m_closes.lines.empty());
    EXPECT_EQ(other.lines, std::vector<std::string>{"event extras"});
    delete form;
    EXPECT_EQ(first.UseCount(), 1);
}

}  // namespace
