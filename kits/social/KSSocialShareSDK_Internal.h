// The social kit's share entry: registration of the application's keys and
// platforms. Class operations, main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// An error raised by the kit: code and message.
struct KSSocialError {
  int code = 0;
  std::string message;
};

class KSSocialShareSDK_Internal {
 public:
  // Registers the API key and the platforms (nothing: every platform). A
  // missing key raises 1002 "无效的apiKey" and registers nothing.
  static void registerApiKey_supportSharePlatforms(
      const std::string& apiKey, const std::optional<std::vector<std::string>>& platforms);
  // App ids of the other platforms; an empty id raises 1002 "无效的appId".
  static void registerWXApp(const std::string& appId);
  static void registerSinaWeiboApp(const std::string& appKey);
  static void registerQQApp_enableSSO(const std::string& appId, bool enableSSO);
  static void setAnimationTime(double seconds);

  // Where raised errors go (the kit's alert; the console until its screens exist).
  static void setErrorPresenter(std::function<void(const KSSocialError&)> presenter);

  // A URL opened by another application, handed to the part of the kit that
  // awaits it; answers whether it was handled (false while no part of the
  // kit has installed its handler).
  static bool handleOpenURL(const std::string& url);
  // The kit's seat for those URLs (its single sign-on and platform parts).
  static void setOpenURLHandler(std::function<bool(const std::string& url)> handler);
};
