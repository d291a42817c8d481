// The application's trace log: one file per launch, "trace-<time>.log" in
// Documents/Log, the 4 most recently modified trace files of earlier launches
// kept. Every message also goes to the system console; level 0 goes only there.
//
// Lines: "[yyyy/MM/dd HH:mm:ss.SSS][LEVEL][tag]message\n" in UTF-8.
// Any thread; each line is written whole with one append.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <typeinfo>

class LogHelper {
 public:
  enum Level : unsigned { kVerbose = 0, kInfo = 1, kWarning = 2, kError = 3 };

  // Opens this launch's trace file (once per process; later calls do nothing).
  static void start();
  // Deletes the least recently modified "trace-" files of `folder` so that 4 remain.
  static void shrinkLogFolder(const std::string& folder);

  // Writes one entry; a missing message writes nothing.
  static void log_as_fromTag(std::string_view message, unsigned level, std::string_view tag);
  // The tag is the sender's class name, or "NULL" without a sender.
  template <class T>
  static void log_as_from(std::string_view message, unsigned level, const T* sender) {
    log_as_fromTag(message, level, sender ? className(typeid(*sender)) : std::string("NULL"));
  }
  template <class T>
  static void log_from(std::string_view message, const T* sender) {
    log_as_from(message, kInfo, sender);
  }
  // The readable name of a class ("TaskManager").
  static std::string className(const std::type_info& type);
  // INFO with a tag.
  static void log_from(std::string_view message, std::string_view tag) {
    log_as_fromTag(message, kInfo, tag);
  }
  // printf-style message at INFO with the tag "NULL"; a null format logs nothing.
  static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // 0 "VERBOSE", 1 "INFO", 2 "WARNING", 3 "ERROR".
  static std::map<unsigned, std::string> logLevelDisplayNames();

  // The folder of the trace files (Documents/Log), made when missing; "" when
  // it cannot be made.
  static std::string logFolder();
  // Path of the open trace file ("" before start).
  static std::string currentLogPath();
  // Closes the trace file so that start opens a new one (tests, shutdown).
  static void stop();
};
