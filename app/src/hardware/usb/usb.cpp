// libusb: the printer listing and the opened printer interface that print jobs write to.
#include "hardware/usb/usb.hpp"

#include <libusb.h>

#include <fmt/format.h>

#include "hardware/printing/printing.hpp"

namespace corvanto::app::usb {

namespace {

constexpr std::uint8_t kPrinterClass = 7;

std::string usb_text(int rc) { return libusb_strerror(static_cast<libusb_error>(rc)); }

std::vector<AltSetting> settings_of(const libusb_config_descriptor& config) {
  std::vector<AltSetting> out;
  for (int i = 0; i < config.bNumInterfaces; ++i) {
    const libusb_interface& iface = config.interface[i];
    for (int a = 0; a < iface.num_altsetting; ++a) {
      const libusb_interface_descriptor& d = iface.altsetting[a];
      AltSetting s{d.bInterfaceNumber, d.bAlternateSetting, d.bInterfaceClass, {}};
      for (int e = 0; e < d.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = d.endpoint[e];
        s.endpoints.push_back({ep.bEndpointAddress, (ep.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK});
      }
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::string ascii_string(libusb_device_handle* handle, std::uint8_t index) {
  if (!handle || index == 0) return {};
  unsigned char text[256] = {};
  const int n = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
  if (n <= 0) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n));
}

// A claimed printer interface; closed, released and freed with the driver.
class UsbDriver final : public printing::Driver {
 public:
  UsbDriver(libusb_context* context, libusb_device_handle* handle, Chosen chosen, std::chrono::milliseconds timeout)
      : context_(context), handle_(handle), chosen_(chosen), timeout_(timeout) {}
  ~UsbDriver() override {
    libusb_release_interface(handle_, chosen_.interface_number);
    libusb_close(handle_);
    libusb_exit(context_);
  }
  printing::PrinterResult<void> write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    int moved = 0;
    const int rc = libusb_bulk_transfer(handle_, chosen_.out_endpoint, const_cast<unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &moved, static_cast<unsigned>(timeout_.count()));
    // A transfer that timed out after moving some bytes counts as done.
    if (rc == 0 || (rc == LIBUSB_ERROR_TIMEOUT && moved > 0)) return {};
    return std::unexpected(printing::PrinterError::io(usb_text(rc)));
  }
  printing::PrinterResult<printing::Bytes> read(std::size_t at_most) override {
    std::lock_guard lock(mutex_);
    printing::Bytes out(at_most);
    int moved = 0;
    const int rc = libusb_bulk_transfer(handle_, chosen_.in_endpoint, out.data(), static_cast<int>(out.size()), &moved,
                                        static_cast<unsigned>(timeout_.count()));
    if (rc != 0 && !(rc == LIBUSB_ERROR_TIMEOUT && moved > 0))
      return std::unexpected(printing::PrinterError::io(usb_text(rc)));
    out.resize(static_cast<std::size_t>(moved));
    return out;
  }

 private:
  std::mutex mutex_;
  libusb_context* context_;
  libusb_device_handle* handle_;
  Chosen chosen_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::optional<Chosen> choose_endpoints(const std::vector<AltSetting>& settings) {
  for (const auto& s : settings) {
    std::optional<std::uint8_t> out_ep;
    std::optional<std::uint8_t> in_ep;
    for (const auto& ep : s.endpoints) {
      if (!ep.bulk) continue;
      if (ep.address & 0x80)
        in_ep = ep.address;
      else
        out_ep = ep.address;
    }
    if (out_ep && in_ep) return Chosen{s.interface_number, s.alternate, *out_ep, *in_ep};
  }
  return std::nullopt;
}

std::string describe_printer(const std::string& manufacturer, const std::string& product, std::uint16_t vendor_id,
                             std::uint16_t product_id) {
  if (!manufacturer.empty() && !product.empty()) return manufacturer + " " + product;
  if (!manufacturer.empty()) return manufacturer;
  if (!product.empty()) return product;
  return fmt::format("USB Printer ({:04x}:{:04x})", vendor_id, product_id);
}

bool is_printer(std::uint8_t device_class, const std::vector<AltSetting>& settings) {
  if (device_class == kPrinterClass) return true;
  if (device_class != 0) return false;
  for (const auto& s : settings)
    if (s.interface_class == kPrinterClass) return true;
  return false;
}

std::expected<std::vector<UsbDeviceInfo>, std::string> list_usb_devices() {
  libusb_context* context = nullptr;
  if (const int rc = libusb_init(&context); rc != 0) return std::unexpected("USB is not reachable here: " + usb_text(rc));
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  if (count < 0) {
    libusb_exit(context);
    return std::unexpected("Failed to enumerate USB devices: " + usb_text(static_cast<int>(count)));
  }
  std::vector<UsbDeviceInfo> out;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list[i];
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(device, &d) != 0) continue;
    std::vector<AltSetting> settings;
    if (d.bDeviceClass == 0) {
      libusb_config_descriptor* config = nullptr;
      if (libusb_get_active_config_descriptor(device, &config) != 0) continue;
      settings = settings_of(*config);
      libusb_free_config_descriptor(config);
    }
    if (!is_printer(d.bDeviceClass, settings)) continue;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(device, &handle) != 0) handle = nullptr;
    const std::string maker = ascii_string(handle, d.iManufacturer);
    const std::string model = ascii_string(handle, d.iProduct);
    if (handle) libusb_close(handle);
    out.push_back({d.idVendor, d.idProduct, describe_printer(maker, model, d.idVendor, d.idProduct)});
  }
  libusb_free_device_list(list, 1);
  libusb_exit(context);
  return out;
}

}  // namespace corvanto::app::usb

namespace corvanto::app::printing {

PrinterResult<std::unique_ptr<Driver>> open_usb_libusb(std::uint16_t vendor_id, std::uint16_t product_id,
                                                       std::chrono::milliseconds timeout) {
  libusb_context* context = nullptr;
  if (const int rc = libusb_init(&context); rc != 0) return std::unexpected(PrinterError::io(usb::usb_text(rc)));
  auto fail = [&](std::string text) -> PrinterResult<std::unique_ptr<Driver>> {
    libusb_exit(context);
    return std::unexpected(PrinterError::io(std::move(text)));
  };
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  if (count < 0) return fail(usb::usb_text(static_cast<int>(count)));
  libusb_device* found = nullptr;
  std::string error;
  for (ssize_t i = 0; i < count && !found && error.empty(); ++i) {
    libusb_device_descriptor d{};
    if (const int rc = libusb_get_device_descriptor(list[i], &d); rc != 0)
      error = usb::usb_text(rc);
    else if (d.idVendor == vendor_id && d.idProduct == product_id)
      found = libusb_ref_device(list[i]);
  }
  libusb_free_device_list(list, 1);
  if (!error.empty()) return fail(error);
  if (!found) return fail("USB device not found");
  libusb_config_descriptor* config = nullptr;
  if (const int rc = libusb_get_active_config_descriptor(found, &config); rc != 0) {
    libusb_unref_device(found);
    return fail(usb::usb_text(rc));
  }
  const auto chosen = usb::choose_endpoints(usb::settings_of(*config));
  libusb_free_config_descriptor(config);
  if (!chosen) {
    libusb_unref_device(found);
    return fail("no suitable endpoints or interface number found for USB device");
  }
  libusb_device_handle* handle = nullptr;
  const int opened = libusb_open(found, &handle);
  libusb_unref_device(found);
  if (opened != 0) return fail(usb::usb_text(opened));
  if (libusb_kernel_driver_active(handle, chosen->interface_number) == 1) {
    if (const int rc = libusb_detach_kernel_driver(handle, chosen->interface_number); rc != 0) {
      libusb_close(handle);
      return fail(usb::usb_text(rc));
    }
  }
  if (const int rc = libusb_claim_interface(handle, chosen->interface_number); rc != 0) {
    libusb_close(handle);
    return fail(usb::usb_text(rc));
  }
  return std::make_unique<usb::UsbDriver>(context, handle, *chosen, timeout);
}

}  // namespace corvanto::app::printing
