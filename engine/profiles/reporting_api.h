#pragma once
// Usage events: definitions and tokens from the "xml" resource "flury_events", events
// checked and formatted against them, and the two sinks where they leave. Also the
// listener (kind 3, shared record) that keeps the total play time in profiles.data.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/profiles/profile_listener.h"

class cXmlNode;

struct cEventParameter {
    std::string m_name;
    bool m_optional = false;
    // 0 generic, 1 listed (chosen by position only), 2 timed_single, 3 timed_sequence.
    int32_t m_valueType = 1;
    std::vector<std::string> m_values;
};

struct cEventDefinition {
    bool m_timed = false;
    std::string m_name;
    std::vector<cEventParameter> m_parameters;
};

// {parameter name, value text}.
struct cEventValue {
    std::string m_name;
    std::string m_value;
    friend bool operator==(const cEventValue&, const cEventValue&) = default;
};

// "generic" 0, "timed_single" 2, "timed_sequence" 3, anything else 1.
int32_t ParseEventValueType(const std::string& text);

// Where events leave the reporting part; none is installed in this game.
class cReportSink {
public:
    virtual ~cReportSink() = default;
    virtual void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool timed) = 0;
    virtual void OnEventEnded(const std::string& name, const std::vector<cEventValue>& values) = 0;
};

class ReportingAPI : public cSingleton<ReportingAPI>, public cProfileListener {
public:
    struct cToken {
        int32_t m_eventId = 0;
        int32_t m_valueIndex = 0;
    };

    static constexpr int32_t kListenerKind = 3;

    // Registers the listener and reads "flury_events".
    ReportingAPI();
    ~ReportingAPI() override;

    // A missing resource leaves both maps empty.
    void LoadEvents();
    // Every child element of the document element is one event (first of an id kept).
    void ReadEvents(const cXmlNode& documentElement);

    // An unknown token logs an error.
    void ReportToken(int32_t tokenId);
    // Seconds: this run's total time plus what earlier runs stored.
    float GetPlayTime();
    // False when the id is unknown.
    bool FindEvent(int32_t eventId, cEventDefinition& definition) const;
    bool FindToken(int32_t tokenId, cToken& token) const;
    size_t GetEventCount() const { return m_events.size(); }

    // The sinks: handed to the installed sink, else dropped.
    void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool timed);
    void OnEventEnded(const std::string& name, const std::vector<cEventValue>& values);
    // The sink must outlive its installation; null removes it.
    void SetSink(cReportSink* sink) { m_sink = sink; }

    // Block (version 0): f32 play time in seconds.
    void Load(const std::wstring& recordName, cMemoryStream& block, int32_t blockVersion) override;
    void Save(const std::wstring& recordName, cMemoryStream& block) override;
    void Reset(const std::wstring& recordName) override;

    float GetStoredPlayTime() const { return m_storedPlayTime; }

private:
    void EnsurePlayTimeReporter();

    float m_storedPlayTime = 0.0f;
    std::map<int32_t, cEventDefinition> m_events;
    std::map<int32_t, cToken> m_tokens;
    cReportSink* m_sink = nullptr;
};

inline ReportingAPI* GetReportingAPI() { return ReportingAPI::GetInstance(); }

void ReportEvent(int32_t eventId);
// The text goes to the first parameter.
void ReportEvent(int32_t eventId, const std::string& valueText);

// One report, built on the stack: a plain event is logged when it goes out of scope, a
// running timed one is ended then.
class cReportEvent {
public:
    enum eState { STATE_NEW = 0, STATE_LOGGED = 1, STATE_RUNNING = 2, STATE_ENDED = 3 };

    explicit cReportEvent(int32_t eventId);
    cReportEvent(int32_t eventId, const std::string& valueText);
    cReportEvent(int32_t eventId, int32_t valueIndex);
    ~cReportEvent();
    cReportEvent(const cReportEvent&) = delete;
    cReportEvent& operator=(const cReportEvent&) = delete;

    // Refused (and the event made invalid) for a listed parameter or an index out of range.
    bool SetValue(int32_t parameterIndex, const std::string& text);
    bool SetValueByIndex(int32_t parameterIndex, int32_t valueIndex);
    // Replaces the first "@key@" in every name and value text.
    void ReplacePlaceholder(const std::string& key, const std::string& text);
    // False when invalid, a required parameter has no value, or already logged.
    bool Log();
    bool End(bool reset);
    // Sets the timed parameter's bucket for `seconds` and logs.
    bool Update(float seconds);
    void SkipPassedThresholds(float seconds);

    bool IsValid() const { return m_valid; }
    int32_t GetState() const { return m_state; }
    const std::string& GetReportedName() const { return m_reportedName; }
    const std::vector<cEventValue>& GetValues() const { return m_values; }
    const std::deque<int32_t>& GetThresholds() const { return m_thresholds; }
    int32_t GetTimedParameterIndex() const { return m_timedParameter; }

private:
    bool HasTimedSequence() const;
    void Store(const std::string& parameterName, const std::string& text);

    bool m_valid = false;
    int32_t m_eventId = 0;
    cEventDefinition m_definition;
    std::string m_reportedName;
    std::vector<cEventValue> m_values;
    int32_t m_state = STATE_NEW;
    std::deque<int32_t> m_thresholds;
    int32_t m_timedParameter = -1;
};

// Keeps event 7 running with the player's total play time. In the game it is the scene
// object "reporting_api" under the root, updated every frame.
class cPlayTimeReporter {
public:
    static constexpr const char* kName = "reporting_api";
    static constexpr int32_t kEventId = 7;

    explicit cPlayTimeReporter(float startTime);
    virtual ~cPlayTimeReporter() = default;

    // The per-frame step: the event's bucket for the total play time.
    void Update();

    float GetStartTime() const { return m_startTime; }
    cReportEvent& GetEvent() { return m_event; }

private:
    cReportEvent m_event;
    float m_startTime;
};
