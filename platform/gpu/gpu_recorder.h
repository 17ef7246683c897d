#pragma once

// Call recording for tests: the device reports every call it receives, in order, as one line
// such as "SetRenderState(27, 1)" or "SetTexture(0, tex#3)". Objects print as kind#id with the
// id the device gave them at creation (ids count from 1 per device), null pointers as "null",
// floats with %g and matrices as sixteen floats in braces.

#include <string>
#include <string_view>
#include <vector>

class cGpuRecorder {
 public:
  virtual ~cGpuRecorder() = default;
  // Called with the device lock held, so lines from loader threads never interleave.
  virtual void OnGpuCall(const std::string& line) = 0;
};

// Keeps every line.
class cGpuCallLog : public cGpuRecorder {
 public:
  void OnGpuCall(const std::string& line) override { m_calls.push_back(line); }
  const std::vector<std::string>& Calls() const { return m_calls; }
  // Lines whose call name (the text before '(') is one of `names`, in order.
  std::vector<std::string> Only(std::initializer_list<std::string_view> names) const {
    std::vector<std::string> out;
    for (const std::string& c : m_calls) {
      std::string_view name = std::string_view(c).substr(0, c.find('('));
      for (std::string_view n : names)
        if (name == n) {
          out.push_back(c);
          break;
        }
    }
    return out;
  }
  void Clear() { m_calls.clear(); }

 private:
  std::vector<std::string> m_calls;
};
