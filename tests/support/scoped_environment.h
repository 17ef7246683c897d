#pragma once
// An environment variable set (or, with nullptr, cleared) for one scope, and put back as it was
// at its end.

#include <cstdlib>
#include <optional>
#include <string>

class cScopedEnvironment {
public:
    cScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~cScopedEnvironment()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    cScopedEnvironment(const cScopedEnvironment&) = delete;
    cScopedEnvironment& operator=(const cScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};
