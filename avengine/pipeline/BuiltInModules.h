// The engine's built-in modules, registered in one fixed order.
#pragma once

namespace mevo {

class CAVIOFactoryManagerBase;

// Registers every built-in module with `manager`, in order.
void RegisterBuiltInModules(CAVIOFactoryManagerBase& manager);

}  // namespace mevo
