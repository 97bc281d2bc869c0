#!/usr/bin/python3
"""A real RTSP camera for the probe's tests: GStreamer's RTSP server serving a test picture at
/live behind Basic or Digest. Run by Debian's Python (python3-gi).

    gst_rtsp_peer.py ADDRESS PORT basic|digest USER PASSWORD

Prints "listening" once the port is bound, and stops when its standard input closes.
"""
import ctypes
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def viewer_token() -> int:
    """A token holding the role "viewer", made through the C interface: from Python a token's
    structure comes back as a copy, so a role written there never reaches the token."""
    token = RTSP.gst_rtsp_token_new(ctypes.c_char_p(b"media.factory.role"), ctypes.c_size_t(G_TYPE_STRING),
                                    ctypes.c_char_p(b"viewer"), ctypes.c_void_p(None))
    if not token:
        raise SystemExit("could not make a token")
    return token


RTSP = ctypes.CDLL("libgstrtspserver-1.0.so.0")
RTSP.gst_rtsp_token_new.restype = ctypes.c_void_p
RTSP.gst_rtsp_auth_add_basic.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
RTSP.gst_rtsp_auth_add_digest.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
G_TYPE_STRING = 16 << 2


def main() -> int:
    address, port, method, user, password = sys.argv[1:6]
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(address)
    server.set_service(port)

    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch("( videotestsrc is-live=true ! video/x-raw,format=I420,width=160,height=120 ! jpegenc ! rtpjpegpay name=pay0 )")
    factory.set_shared(True)
    permissions = GstRtspServer.RTSPPermissions()
    for right in ("media.factory.access", "media.factory.construct"):
        permissions.add_permission_for_role("viewer", right, True)
    factory.set_permissions(permissions)
    server.get_mount_points().add_factory("/live", factory)

    auth = GstRtspServer.RTSPAuth()
    address_of_auth = hash(auth)  # PyGObject's hash of an object is its C address
    if method == "digest":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        RTSP.gst_rtsp_auth_add_digest(address_of_auth, user.encode(), password.encode(), viewer_token())
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        basic = GstRtspServer.RTSPAuth.make_basic(user, password)
        RTSP.gst_rtsp_auth_add_basic(address_of_auth, basic.encode(), viewer_token())
    server.set_auth(auth)

    if server.attach(None) == 0:
        print("could not listen", flush=True)
        return 1
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda *_: loop.quit() or False)
    print("listening", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
