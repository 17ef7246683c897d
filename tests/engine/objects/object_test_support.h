#pragma once
// The object tests' probes: an object type that notes its virtual calls in a journal and can
// be told what to do in them, a recorder of event handlers, and a render object that records
// the properties it is handed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/temp_dir.h"

// Lines "<call> <name>" for OnInputBegin ("begin"), OnInput ("input"), Update ("update") and
// OnSetProperty ("set"); the hooks run inside the matching call.
class cProbe : public cGameObject {
public:
    cProbe(const std::string& name, cGameObject* parent, std::vector<std::string>* journal)
        : cGameObject(name, parent)
        , m_journal(journal)
    {
    }

    bool OnSetProperty(int32_t id, const std::string& text) override
    {
        Note("set");
        return cGameObject::OnSetProperty(id, text);
    }
    void OnInputBegin() override { Note("begin"); }
    bool OnInput() override
    {
        Note("input");
        cGameObject::OnInput();
        if (m_onInput)
            m_onInput(this);
        return m_takesInput;
    }
    void Update(float dt) override
    {
        Note("update");
        if (m_onUpdate)
            m_onUpdate(this);
        cGameObject::Update(dt);
    }
    const char* GetType() const override { return "probe"; }

    std::function<void(cProbe*)> m_onInput;
    std::function<void(cProbe*)> m_onUpdate;
    bool m_takesInput = false;

private:
    void Note(const char* call)
    {
        if (m_journal != nullptr)
            m_journal->push_back(std::string(call) + " " + GetName());
    }

    std::vector<std::string>* m_journal;
};

// Event handlers that note "<event> <sender name>"; not a live object, so its callbacks are
// plain ones.
struct cEventRecorder {
    void OnDelete(cGameObject* sender) { lines.push_back("on_delete " + sender->GetName()); }
    void OnEvent(cGameObject* sender) { lines.push_back("event " + sender->GetName()); }

    tEventHandler Delete() { return MakeCallback(this, &cEventRecorder::OnDelete); }
    tEventHandler Event() { return MakeCallback(this, &cEventRecorder::OnEvent); }

    std::vector<std::string> lines;
};

// The log read back and the singletons swept at the end (the renderer's test base, without a
// device unless a test opens one), a journal for the probes, and names of found objects.
class cObjectTest : public cGraphicsTest {
protected:
    static std::vector<std::string> Names(const std::vector<cGameObject*>& objects)
    {
        std::vector<std::string> names;
        for (const cGameObject* object : objects)
            names.push_back(object->GetName());
        return names;
    }

    std::vector<std::string> m_journal;
};

// The texts of the level-2 lines logged so far, after their "<path>(<line>): Error: " prefix.
inline std::vector<std::string> ErrorTexts(const std::vector<std::string>& log)
{
    std::vector<std::string> texts;
    for (const std::string& line : log) {
        const size_t at = line.find("): Error: ");
        if (at != std::string::npos)
            texts.push_back(line.substr(at + 10, line.size() - at - 11));  // without the line's own "\n"
    }
    return texts;
}

// Scene descriptions as loose ".rscene" files of a folder in a cTempDir, mounted as a resource
// source; the scenes a test asks for stay held until it ends. A test after another in the same
// process gets a new resource manager.
class cSceneTest : public cObjectTest {
protected:
    void SetUp() override
    {
        cObjectTest::SetUp();
        cResourceManager::EndShutDown();
        GetObjectManager();  // registers "scene_resource" and "rscene"
    }
    void TearDown() override
    {
        m_held.clear();
        if (m_mounted)
            GetResourceManager()->RemoveResourceFile(Folder());
        cObjectTest::TearDown();
    }

    // Writes <name>.rscene; the folder is mounted again so that the file is seen.
    void WriteScene(const std::string& name, const std::string& xml)
    {
        m_dir.WriteFile("scenes/" + name + ".rscene", xml);
        if (m_mounted)
            GetResourceManager()->RemoveResourceFile(Folder());
        GetResourceManager()->AddResourceFile(Folder());
        m_mounted = true;
    }
    // The scene's one root node (named after it; its children are the file's top elements).
    const cSceneNode* Root(const std::string& name)
    {
        m_held.push_back(std::make_unique<cResourceHandle>());
        m_held.back()->AssignScene(name);
        auto* scene = dynamic_cast<cSceneResource*>(m_held.back()->Get());
        EXPECT_NE(scene, nullptr) << name;
        return scene != nullptr ? scene->GetRootNode() : nullptr;
    }
    // The first top element of the scene built under `parent` (the scene's root by default).
    cGameObject* Build(const std::string& name, cGameObject* parent = nullptr)
    {
        const cSceneNode* root = Root(name);
        if (root == nullptr || root->GetChildCount() == 0)
            return nullptr;
        return CreateObjectFromNode(&root->GetChild(0), parent != nullptr ? parent : GetObjectManager()->GetRoot());
    }
    std::string Folder() const { return m_dir.EnginePath() + "\\scenes"; }

    cTempDir m_dir;
    std::vector<std::unique_ptr<cResourceHandle>> m_held;
    bool m_mounted = false;
};
