#pragma once

// The capture path's channels are the threads library's.

#include "platform/threads/channel.h"

namespace wim_dax::audio_toolkit {

using threads::make_channel;
using threads::Receiver;
using threads::RecvError;
using threads::Sender;

}  // namespace wim_dax::audio_toolkit
