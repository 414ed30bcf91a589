// The org.freedesktop.ScreenSaver service in process, on a private session
// bus, with callers on connections of their own: what one caller and all
// callers together can make it hold (texts cut at a character's boundary,
// a bound on inhibits per caller and in all, answered past it with an
// error naming the bound), inhibits given back as callers leave, and
// SimulateUserActivity told to the watcher as the user's activity.
#include <gtest/gtest.h>

#include "host/idle/screensaver_service.h"
#include "session_bus.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

// How long a call may take on a busy machine.
constexpr int kCallTimeoutMs = 60000;
// Budget for the service to see what the bus tells it (a caller gone).
constexpr guint kEventBudgetSeconds = 60;

using Service = ScreenSaverService;

// A caller: a connection of its own to the bus.
class Caller {
public:
    explicit Caller(const std::string& address) {
        GError* error = nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) g_error_free(error);
        if (bus_) g_dbus_connection_set_exit_on_close(bus_, FALSE);
    }
    ~Caller() { leave(); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    bool ok() const { return bus_ != nullptr; }
    std::string name() const { return bus_ ? g_dbus_connection_get_unique_name(bus_) : ""; }
    // Leaves the bus (closes the connection).
    void leave() {
        if (!bus_) return;
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        bus_ = nullptr;
    }

    // The reply of `method`: its value, or "" with *error set to the
    // error's name and message.
    GVariant* call(const char* method, GVariant* parameters, std::string* error) {
        GError* e = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, Service::kBusName, "/org/freedesktop/ScreenSaver",
                                                      "org.freedesktop.ScreenSaver", method, parameters, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &e);
        if (e) {
            gchar* remote = g_dbus_error_get_remote_error(e);
            g_dbus_error_strip_remote_error(e);
            *error = std::string(remote ? remote : "") + ": " + e->message;
            g_free(remote);
            g_error_free(e);
        }
        return reply;
    }
    // Inhibit(application, reason): the cookie, or 0 with *error set.
    guint32 inhibit(const std::string& application, const std::string& reason, std::string* error) {
        GVariant* reply = call("Inhibit", g_variant_new("(ss)", application.c_str(), reason.c_str()), error);
        guint32 cookie = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &cookie);
            g_variant_unref(reply);
        }
        return cookie;
    }
    // Whether UnInhibit(cookie) succeeded.
    bool uninhibit(guint32 cookie) {
        std::string error;
        GVariant* reply = call("UnInhibit", g_variant_new("(u)", cookie), &error);
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }

private:
    GDBusConnection* bus_ = nullptr;
};

// The service on the test thread's main context and a private bus.
class ScreenSaverServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.ok());
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            bus_.address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(connection_, nullptr) << error->message;
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
        service_ = std::make_unique<Service>(
            connection_, [this](bool inhibited) { told_.push_back(inhibited); }, [this] { ++activities_; });
        ASSERT_TRUE(iterate_until([&] { return service_->owned(); }));
    }
    void TearDown() override {
        service_.reset();
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }

    // Runs the main context (the service's) until `done` holds; false when
    // the budget ran out first.
    template <typename Done>
    bool iterate_until(Done&& done) {
        bool out_of_time = false;
        const guint timer = g_timeout_add_seconds(
            kEventBudgetSeconds,
            [](gpointer data) {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &out_of_time);
        while (!done() && !out_of_time) g_main_context_iteration(nullptr, TRUE);
        if (!out_of_time) g_source_remove(timer);
        return done();
    }
    // Runs `calls` on a thread of its own, as callers (whose calls wait
    // for their replies), while the service answers on this one.
    template <typename Calls>
    void as_callers(Calls&& calls) {
        std::atomic<bool> done{false};
        std::thread callers([&] {
            calls();
            done = true;
            g_main_context_wakeup(nullptr);
        });
        while (!done) g_main_context_iteration(nullptr, TRUE);
        callers.join();
    }
    // The inhibits the service keeps for `caller`.
    size_t kept_for(const Caller& caller) const {
        size_t n = 0;
        for (const auto& kept : service_->kept()) n += kept.sender == caller.name();
        return n;
    }

    PrivateSessionBus bus_{""};
    GDBusConnection* connection_ = nullptr;
    std::unique_ptr<Service> service_;
    std::vector<bool> told_;  // what `inhibited` was told, in order
    int activities_ = 0;      // how often `user_activity` was called
};

// What is kept of an application name or a reason: a few hundred bytes at
// most, cut where a character starts, never in one.
TEST_F(ScreenSaverServiceTest, WhatIsKeptOfTheTextsIsCutAtACharactersBoundary) {
    const std::string a(Service::kMaxTextBytes, 'a');
    const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
    std::string smiles;
    for (int i = 0; i < 100; ++i) smiles += smile;
    struct Case {
        std::string given, kept;
    };
    const Case cases[] = {
        {"", ""},
        {"playing a video", "playing a video"},
        {a, a},
        {a + "b", a},
        {std::string(1 << 20, 'x'), std::string(Service::kMaxTextBytes, 'x')},
        {a.substr(2) + e_acute, a.substr(2) + e_acute},          // ends at the bound
        {a.substr(1) + e_acute, a.substr(1)},                    // would end one past it
        {a.substr(3) + euro + "z", a.substr(3) + euro},          // three bytes, up to the bound
        {a.substr(2) + euro, a.substr(2)},                       // its last byte past it
        {a.substr(1) + smile, a.substr(1)},                      // four bytes from the last one
        {smiles, smiles.substr(0, Service::kMaxTextBytes)},      // 64 whole ones
        {"x" + smiles, "x" + smiles.substr(0, Service::kMaxTextBytes - 4)},
    };
    Caller caller(bus_.address());
    ASSERT_TRUE(caller.ok());
    for (const Case& c : cases) {
        std::string error;
        guint32 cookie = 0;
        as_callers([&] { cookie = caller.inhibit(c.given, c.given, &error); });
        ASSERT_NE(cookie, 0u) << error;
        const auto kept = service_->kept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].application, c.kept) << c.given.size() << " bytes given";
        EXPECT_EQ(kept[0].reason, c.kept) << c.given.size() << " bytes given";
        bool released = false;
        as_callers([&] { released = caller.uninhibit(cookie); });
        EXPECT_TRUE(released);
    }
}

// A caller may hold kMaxInhibitsPerCaller inhibits at once, and all
// callers kMaxInhibits; a call past either bound gets an error that names
// it, and ending inhibits (UnInhibit, or leaving) makes room again.
TEST_F(ScreenSaverServiceTest, CallsPastTheBoundsGetAnErrorNamingThem) {
    const std::string per_caller = std::string(Service::kLimitsExceeded) + ": this caller holds " +
                                   std::to_string(Service::kMaxInhibitsPerCaller) + " inhibits";
    const std::string in_all = std::string(Service::kLimitsExceeded) + ": " + std::to_string(Service::kMaxInhibits) +
                               " inhibits are held";
    constexpr size_t kCallers = Service::kMaxInhibits / Service::kMaxInhibitsPerCaller;
    std::vector<std::unique_ptr<Caller>> callers;
    for (size_t i = 0; i <= kCallers; ++i) {
        callers.push_back(std::make_unique<Caller>(bus_.address()));
        ASSERT_TRUE(callers.back()->ok());
    }
    Caller& first = *callers[0];
    std::vector<guint32> cookies;
    std::string error, past;
    as_callers([&] {
        for (size_t i = 0; i < Service::kMaxInhibitsPerCaller; ++i) cookies.push_back(first.inhibit("a", "b", &error));
        first.inhibit("a", "b", &past);
    });
    EXPECT_EQ(std::count(cookies.begin(), cookies.end(), 0u), 0) << error;
    EXPECT_EQ(past.rfind(per_caller, 0), 0u) << past;
    EXPECT_EQ(kept_for(first), Service::kMaxInhibitsPerCaller);

    // The bound is on what is held: one ended, one more may come.
    guint32 again = 0;
    as_callers([&] {
        first.uninhibit(cookies.back());
        again = first.inhibit("a", "b", &error);
    });
    EXPECT_NE(again, 0u) << error;

    // The other callers fill the service up; the one past it is refused.
    size_t refused = 0;
    past.clear();
    as_callers([&] {
        for (size_t c = 1; c < kCallers; ++c)
            for (size_t i = 0; i < Service::kMaxInhibitsPerCaller; ++i)
                refused += callers[c]->inhibit("a", "b", &error) == 0;
        callers[kCallers]->inhibit("a", "b", &past);
    });
    EXPECT_EQ(refused, 0u) << error;
    EXPECT_EQ(service_->kept().size(), Service::kMaxInhibits);
    EXPECT_EQ(past.rfind(in_all, 0), 0u) << past;

    // The first caller leaves: its inhibits go, and the last one's come.
    first.leave();
    ASSERT_TRUE(iterate_until([&] {
        return service_->kept().size() == Service::kMaxInhibits - Service::kMaxInhibitsPerCaller;
    }));
    guint32 last = 0;
    as_callers([&] { last = callers[kCallers]->inhibit("a", "b", &error); });
    EXPECT_NE(last, 0u) << error;
    EXPECT_EQ(told_, std::vector<bool>{true});
}

// Inhibits end with UnInhibit or with their caller, whose cookies no
// other caller may end; the watcher hears of the first and the last.
TEST_F(ScreenSaverServiceTest, InhibitsEndWithUnInhibitOrTheirCaller) {
    Caller a(bus_.address()), b(bus_.address());
    ASSERT_TRUE(a.ok() && b.ok());
    std::string error;
    guint32 a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    bool b_ended_a1 = true, b_ended_b1 = false;
    as_callers([&] {
        a1 = a.inhibit("player", "video", &error);
        a2 = a.inhibit("player", "video", &error);
        b1 = b.inhibit("player", "music", &error);
        b_ended_a1 = b.uninhibit(a1);
        // b's one inhibit ends and another comes: b is watched afresh.
        b_ended_b1 = b.uninhibit(b1);
        b2 = b.inhibit("player", "music", &error);
    });
    ASSERT_TRUE(a1 && a2 && b1 && b2) << error;
    EXPECT_FALSE(b_ended_a1) << "a caller ended another's inhibit";
    EXPECT_TRUE(b_ended_b1);
    EXPECT_EQ(kept_for(a), 2u);
    EXPECT_EQ(kept_for(b), 1u);

    a.leave();
    ASSERT_TRUE(iterate_until([&] { return service_->kept().size() == 1; }));
    EXPECT_TRUE(service_->inhibited());
    b.leave();
    ASSERT_TRUE(iterate_until([&] { return !service_->inhibited(); })) << "the inhibit outlived its caller";
    EXPECT_EQ(told_, (std::vector<bool>{true, false}));
}

// SimulateUserActivity succeeds and is told to the watcher as the user's
// activity, inhibits or not; Lock is still refused.
TEST_F(ScreenSaverServiceTest, SimulateUserActivityIsTheUsersActivity) {
    Caller caller(bus_.address());
    ASSERT_TRUE(caller.ok());
    std::string simulated = "none", again = "none", lock, error;
    guint32 cookie = 0;
    as_callers([&] {
        GVariant* reply = caller.call("SimulateUserActivity", nullptr, &simulated);
        if (reply) simulated.clear(), g_variant_unref(reply);
        cookie = caller.inhibit("player", "video", &error);
        reply = caller.call("SimulateUserActivity", nullptr, &again);
        if (reply) again.clear(), g_variant_unref(reply);
        reply = caller.call("Lock", nullptr, &lock);
        if (reply) g_variant_unref(reply);
    });
    EXPECT_EQ(simulated, "");
    EXPECT_EQ(again, "");
    EXPECT_EQ(activities_, 2);
    EXPECT_NE(cookie, 0u) << error;
    EXPECT_TRUE(service_->inhibited());
    EXPECT_EQ(lock.rfind(std::string(Service::kNotSupported) + ":", 0), 0u) << lock;
}

}  // namespace
