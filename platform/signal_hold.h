// STAND-IN
#pragma once
namespace platform {
class HeldSignals {};
}
