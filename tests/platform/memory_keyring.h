// A keyring in memory, or one that is not there, installed for the life of the object: the
// desktop's own keyring is never touched by a test.
#pragma once

#include <map>
#include <string>

#include "platform/keyring.h"

class MemoryKeyring : public platform::Keyring
{
  public:
    explicit MemoryKeyring(bool available) : available_(available) { platform::setKeyring(this); }
    ~MemoryKeyring() override { platform::setKeyring(nullptr); }
    MemoryKeyring(const MemoryKeyring &) = delete;
    MemoryKeyring &operator=(const MemoryKeyring &) = delete;

    Entry read(const std::string &key) override
    {
        if (!available_) return {};
        auto it = entries.find(key);
        return it == entries.end() ? Entry{Status::NotFound, {}} : Entry{Status::Found, it->second};
    }
    bool write(const std::string &key, const std::string &secret) override
    {
        if (available_) entries[key] = secret;
        return available_;
    }
    bool remove(const std::string &key) override { return available_ && entries.erase(key) > 0; }

    std::map<std::string, std::string> entries;

  private:
    bool available_;
};
