#pragma once

#include <QtGlobal>

// Where a service's `getInstance` finds the one instance the program built. The program's
// composition root builds each service, places it here for as long as it lives and takes it
// away before it goes; nothing here builds or owns anything. A test that wants a service builds
// its own and hands it on, and leaves this empty.
template <typename Service> class SingleInstance
{
public:
    [[nodiscard]] static Service &get()
    {
        Q_ASSERT_X(s_instance != nullptr, "SingleInstance::get", "asked for a service the program has not built");
        return *s_instance;
    }
    [[nodiscard]] static bool isPlaced() { return s_instance != nullptr; }

    // For as long as the placing object lives, `service` is the one instance.
    class Placed
    {
    public:
        explicit Placed(Service &service)
            : m_service(service)
        {
            Q_ASSERT_X(s_instance == nullptr, "SingleInstance::Placed", "a service is built once");
            s_instance = &service;
        }
        ~Placed()
        {
            if (s_instance == &m_service) {
                s_instance = nullptr;
            }
        }
        Placed(const Placed &) = delete;
        Placed &operator=(const Placed &) = delete;

    private:
        Service &m_service;
    };

private:
    static inline Service *s_instance = nullptr;
};
