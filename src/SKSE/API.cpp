/*
 * Connects the plugin to its host once and keeps what the host hands over in a single shared
 * HostBinding. Init loads the game module and the address library, then takes the binding's lock
 * and lets Bind query the host's interfaces. The getters at the end only read the stored values,
 * so they are of use once Init has run. Failures during Init end in report_fatal_error instead of
 * reaching the host.
 */
#include "SKSE/API.h"

#include <exception>
#include <iterator>
#include <mutex>

#include "FatalError.h"
#include "REL/AddressLibrary.h"
#include "REL/Module.h"
#include "SKSE/Logger.h"

namespace SKSE
{
    namespace details
    {
        // A local static is built on the first call, so the binding is ready even if it is asked
        // for during static initialization.
        HostBinding& Binding() noexcept
        {
            static HostBinding binding;
            return binding;
        }

        void* QueryInterface(const HostLoadInterface& loadInterface, std::uint32_t id, std::uint32_t knownVersion)
        {
            void* result = loadInterface.QueryInterface(id);
            // The version is read from the start of the record, so an interface queried this way
            // must begin with an InterfaceHeader. A newer version only causes a warning and the
            // pointer is still returned; a null result passes through without one.
            if (result != nullptr && static_cast<const InterfaceHeader*>(result)->version > knownVersion) {
                log::warn("interface definition is out of date");
            }
            return result;
        }
    }

    namespace
    {
        // `id` also indexes KnownInterfaceVersion, so a new InterfaceID needs an entry there. The
        // cast is unchecked: `Record` must be the type that belongs to `id`.
        template <class Record>
        const Record* Query(const HostLoadInterface& loadInterface, InterfaceID id)
        {
            return static_cast<const Record*>(details::QueryInterface(loadInterface, id, KnownInterfaceVersion[id]));
        }

        // The host's calls in the one order it expects them.
        void Bind(details::HostBinding& binding, const HostLoadInterface& loadInterface)
        {
            binding.pluginHandle = loadInterface.GetPluginHandle();
            binding.thirdValue = loadInterface.GetThirdValue();
            binding.interface1 = Query<void>(loadInterface, kInterface1);
            binding.interface2 = Query<void>(loadInterface, kInterface2);
            binding.interface3 = Query<void>(loadInterface, kInterface3);
            binding.interface4 = Query<void>(loadInterface, kInterface4);
            binding.branchPool = Query<BranchPoolInterface>(loadInterface, kBranchPool);
            binding.interface5 = Query<Interface5>(loadInterface, kInterface5);
            // The host may not offer this interface; the lookups then keep the values they had.
            if (binding.interface5 != nullptr) {
                for (std::uint32_t index = 0; index < std::size(binding.lookups); ++index) {
                    binding.lookups[index] = binding.interface5->Lookup(index);
                }
            }
            binding.interface6 = Query<Interface6>(loadInterface, kInterface6);
            if (binding.interface6 != nullptr) {
                binding.interface6Results[0] = binding.interface6->First();
                binding.interface6Results[1] = binding.interface6->Second();
                binding.interface6Results[2] = binding.interface6->Third();
            }
        }
    }

    // A repeated call does not query the host again, because `bound` is tested under the lock.
    void Init(const HostLoadInterface* loadInterface) noexcept
    {
        if (loadInterface == nullptr) {
            report_fatal_error("interface is null");
        }
        try {
            (void)REL::GameModule::get();
            (void)REL::AddressLibrary::get();
            // The module and the library come first, so if either throws, the host has not been
            // called yet and the binding is untouched.
            auto& binding = details::Binding();
            const std::lock_guard guard{ binding.lock };
            if (!binding.bound) {
                Bind(binding, *loadInterface);
                // Set only after Bind returns, so a binding interrupted by an exception does not
                // count as done.
                binding.bound = true;
            }
        } catch (const std::exception& e) {
            // Nothing above the entry point could handle it: the host would
            // go on with a plugin that has no game module or address library.
            report_fatal_error(e.what());
        } catch (...) {
            // Also catches what does not derive from std::exception; leaving a noexcept function,
            // it would end the process without this message.
            report_fatal_error("unknown error while binding to the script extender");
        }
    }

    PluginHandle GetPluginHandle() noexcept
    {
        return details::Binding().pluginHandle;
    }

    const BranchPoolInterface* GetBranchPoolInterface() noexcept
    {
        return details::Binding().branchPool;
    }
}
