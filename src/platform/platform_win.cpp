#include "platform/platform.h"

#include <QCoreApplication>

#include <dxgi.h>
#include <wrl/client.h>

namespace vokarin::platform {

QString osType()
{
    return QStringLiteral("windows");
}

QString instanceServerName(const QString &appId)
{
    // Named pipes are machine-wide: the user name keeps sessions apart, and the
    // server restricts access to the owner.
    return appId + QStringLiteral("-") + qEnvironmentVariable("USERDOMAIN") + QStringLiteral("-") +
           qEnvironmentVariable("USERNAME");
}

void keepLargeBlocksApart()
{
    // The Windows heap takes blocks of about half a megabyte and more
    // straight from the system and gives them back when they are freed.
}

void shareFewHeaps()
{
    // Threads share the process heap already.
}

void returnFreedMemory()
{
    // The process heap decommits what is freed by itself.
}

bool hasGpuDriver()
{
    using Microsoft::WRL::ComPtr;
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory))))
        return true; // Unknown: draw as with a GPU, as before.
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_ADAPTER_DESC1 desc;
        if (FAILED(adapter->GetDesc1(&desc)))
            continue;
        // The Basic Render Driver (vendor 0x1414, device 0x8c) rasterises on the CPU.
        const bool basicRender = desc.VendorId == 0x1414 && desc.DeviceId == 0x8c;
        if (!(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) && !basicRender)
            return true;
    }
    return false;
}

QStringList mpvLibraryNames()
{
    // Shipped beside the program and named by its full path: a bare name
    // would also be looked for in the current folder, where anyone could
    // leave a library of that name.
    const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return {dir + QStringLiteral("libmpv-2.dll"), dir + QStringLiteral("mpv-2.dll")};
}

} // namespace vokarin::platform
