#include "capture/pipewire/camera_portal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace lumiflic {

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kCamera[] = "org.freedesktop.portal.Camera";
constexpr int kCallMs = 10000;

// A session bus only where one is set up: GLib would otherwise start one of its own
// on an X display.
GDBusConnection* SessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool known = (address != nullptr && *address != '\0') ||
                     (runtime != nullptr &&
                      g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS));
  if (!known) return nullptr;
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// Whether the portal can ask the user: inside a sandbox it always does; on the
// host only with an access backend for this desktop, as the portal picks its
// backends (the .portal files' UseIn against XDG_CURRENT_DESKTOP). Without one,
// AccessCamera is never answered (or the portal drops off the bus).
bool PortalCanAsk() {
  if (g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) return true;
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  if (current == nullptr || *current == '\0') return false;
  gchar** desktops = g_strsplit(current, ":", -1);
  const char* override = std::getenv("XDG_DESKTOP_PORTAL_DIR");
  const std::string dir =
      override != nullptr && *override != '\0' ? override : "/usr/share/xdg-desktop-portal/portals";
  bool found = false;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(d)) {
      if (found || !g_str_has_suffix(name, ".portal")) continue;
      GKeyFile* file = g_key_file_new();
      if (g_key_file_load_from_file(file, (dir + "/" + name).c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar** interfaces =
            g_key_file_get_string_list(file, "portal", "Interfaces", nullptr, nullptr);
        gchar** useIn = g_key_file_get_string_list(file, "portal", "UseIn", nullptr, nullptr);
        const bool access = interfaces != nullptr &&
                            g_strv_contains(interfaces, "org.freedesktop.impl.portal.Access");
        for (gchar** u = useIn; access && u != nullptr && *u != nullptr; ++u) {
          for (gchar** desktop = desktops; *desktop != nullptr; ++desktop) {
            found |= g_ascii_strcasecmp(*u, *desktop) == 0;
          }
        }
        g_strfreev(interfaces);
        g_strfreev(useIn);
      }
      g_key_file_free(file);
    }
    g_dir_close(d);
  }
  g_strfreev(desktops);
  return found;
}

struct Answer {
  bool arrived = false;
  guint32 response = 2;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  if (results != nullptr) g_variant_unref(results);
  answer->arrived = true;
}

enum class Reply { kGranted, kRefused, kBroken };

// The portal's answer to AccessCamera: response 0 granted, anything else (or none
// in time) refused; a call that fails (a portal without an access backend drops
// off the bus) leaves the portal out.
Reply AccessCamera(GDBusConnection* bus, GMainContext* context, int waitMs) {
  static int serial = 0;
  const std::string token = "lumiflic" + std::to_string(++serial);
  // The request's path is known before the call, so that no answer is missed.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  const std::string request = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  Answer answer;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.portal.Request", "Response", request.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortal, kPortalPath, kCamera, "AccessCamera", g_variant_new("(a{sv})", &options),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, &error);
  const bool called = reply != nullptr;
  if (called) {
    g_variant_unref(reply);
    const gint64 end = g_get_monotonic_time() + gint64{waitMs} * 1000;
    while (!answer.arrived && g_get_monotonic_time() < end) {
      g_main_context_iteration(context, FALSE);
      if (!answer.arrived) g_usleep(2000);
    }
  } else {
    g_error_free(error);
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  if (!called) return Reply::kBroken;
  return answer.arrived && answer.response == 0 ? Reply::kGranted : Reply::kRefused;
}

}  // namespace

CameraAccess OpenCameraPortal(int& fd, int waitMs) {
  fd = -1;
  // Once found unusable, not asked again: each try would start it anew.
  static std::atomic<bool> broken{false};
  if (broken) return CameraAccess::kDirect;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  CameraAccess access = CameraAccess::kDirect;
  GDBusConnection* bus = PortalCanAsk() ? SessionBus() : nullptr;
  if (bus != nullptr) {
    // Offered at all? Only a portal with an access backend has the interface. Its
    // IsCameraPresent is not asked: it keeps what it saw when the portal started.
    GVariant* version = g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kCamera, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallMs, nullptr, nullptr);
    if (version != nullptr) {
      g_variant_unref(version);
      const Reply answer = AccessCamera(bus, context, waitMs);
      access = answer == Reply::kBroken ? CameraAccess::kDirect : CameraAccess::kRefused;
      if (answer == Reply::kBroken) broken = true;
      if (answer == Reply::kGranted) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        GUnixFDList* fds = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            bus, kPortal, kPortalPath, kCamera, "OpenPipeWireRemote",
            g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            kCallMs, nullptr, &fds, nullptr, nullptr);
        if (reply != nullptr) {
          gint32 handle = -1;
          g_variant_get(reply, "(h)", &handle);
          if (fds != nullptr) fd = g_unix_fd_list_get(fds, handle, nullptr);
          g_variant_unref(reply);
        }
        if (fds != nullptr) g_object_unref(fds);
        if (fd >= 0) access = CameraAccess::kPortal;
      }
    }
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return access;
}

}  // namespace lumiflic
