#pragma once
// The object tests' probes: an object type that notes its virtual calls in a journal and can
// be told what to do in them, a recorder of event handlers, and a render object that records
// the properties it is handed.

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "tests/engine/render/render_test_support.h"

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
