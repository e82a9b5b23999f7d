#pragma once

// What a host may send, from any of its threads, to the Listener that it was handed for the head
// unit's connection.
enum eTmDesktopHostEvents : int {
  // The data is the foreground application's TmCtxInfo, which is copied.
  DISPLAY_APP_CONTEXT_INFO = 1,
  // Says bye-bye to the head unit. No data.
  NATIVE_TERMINATE_VNC = 10001,
};
