#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace lumbrel
{
/** Tables that depend on nothing but their key (a frame length, a rate), made once in the
    process and shared by every holder of that key for as long as any holds them: a session's
    instances prepare them once between them. Each holder keeps the tables of the last few
    keys it asked for, so asking again for one of those allocates nothing and takes no lock. */
template <typename Key, typename Tables>
class SharedTables
{
public:
    /** The tables of `key`, made by `make()` (which returns them) where nothing holds them.
        Allocates and takes a process-wide lock unless this holder holds them already. */
    template <typename Make>
    const Tables& hold (const Key& key, Make&& make)
    {
        for (const auto& h : held)
            if (h.tables != nullptr && h.key == key)
                return *h.tables;

        std::shared_ptr<const Tables> found;
        {
            auto& c = cache();
            const std::lock_guard<std::mutex> guard (c.lock);
            auto& entry = c.entries[key];
            found = entry.lock();
            if (found == nullptr)
            {
                found = std::make_shared<const Tables> (make());
                entry = found;
            }
        }

        // In the place of the tables held longest.
        auto& slot = held[next];
        next = (next + 1) % held.size();
        slot = { key, std::move (found) };
        return *slot.tables;
    }

private:
    struct Cache
    {
        std::mutex lock;
        std::map<Key, std::weak_ptr<const Tables>> entries;
    };
    static Cache& cache()
    {
        static Cache c;
        return c;
    }

    struct Held
    {
        Key key {};
        std::shared_ptr<const Tables> tables;
    };
    std::array<Held, 4> held {};
    std::size_t next = 0;
};
} // namespace lumbrel
