# The supervisor module's API from a program: run reasons, the runtime's
# properties, set_next_code_file's checks, settings, ticks and the status
# bar's switches.
import os
import storage
import supervisor

print(supervisor.runtime.run_reason, supervisor.runtime.run_reason is supervisor.RunReason.STARTUP)
print([supervisor.RunReason.STARTUP, supervisor.RunReason.AUTO_RELOAD, supervisor.RunReason.SUPERVISOR_RELOAD,
       supervisor.RunReason.REPL_RELOAD])
print(supervisor.SafeModeReason)
rt = supervisor.runtime
print(rt.usb_connected, rt.serial_connected, rt.serial_bytes_available, rt.ble_workflow, rt.display)
print(rt.autoreload)
rt.autoreload = False
print(rt.autoreload)
rt.autoreload = True
print(rt.autoreload)
print(rt.rgb_status_brightness)
rt.rgb_status_brightness = 0
print(rt.rgb_status_brightness)
rt.rgb_status_brightness = 255
rt.display = None
print(supervisor.status_bar.console, supervisor.status_bar.display)
supervisor.status_bar.console = False
supervisor.status_bar.display = False
print(supervisor.status_bar.console, supervisor.status_bar.display)
supervisor.status_bar.console = True
supervisor.status_bar.display = True
print(type(supervisor.status_bar).__name__)


def error(f, *args, **kwargs):
    try:
        f(*args, **kwargs)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


error(setattr, rt, "rgb_status_brightness", 256)
error(setattr, rt, "rgb_status_brightness", -1)
error(setattr, rt, "ble_workflow", True)
error(setattr, rt, "run_reason", 1)
error(getattr, rt, "safe_mode_reason")
error(setattr, rt, "display", 5)
error(supervisor.set_usb_identification, manufacturer="x")

t = supervisor.ticks_ms()
print(type(t).__name__, 0 <= t < 1 << 29, (t - 0x1FFF0000) % (1 << 29) < 60000)
print(supervisor.get_previous_traceback())

# The next program: names checked where they will run.
storage.remount("/", readonly=False)
os.mkdir("/sub")
with open("/sub/x.py", "w") as f:
    f.write("print('x')\n")
with open("/top.py", "w") as f:
    f.write("print('top')\n")
error(supervisor.set_next_code_file, 5)
error(supervisor.set_next_code_file, "top.py", working_directory=b"/")
error(supervisor.set_next_code_file, "missing.py")
error(supervisor.set_next_code_file, "x.py")
error(supervisor.set_next_code_file, "x.py", working_directory="/nowhere")
error(supervisor.set_next_code_file, "x.py", working_directory="/sub")
error(supervisor.set_next_code_file, "x.py", working_directory="sub")
error(supervisor.set_next_code_file, "/top.py", working_directory="/sub")
error(supervisor.set_next_code_file, "top.py", sticky_on_success=True, reload_on_error=True)
error(supervisor.set_next_code_file, None)
error(supervisor.set_next_code_file, None, sticky_on_reload=True)
error(supervisor.set_next_code_file, "top.py", "/sub")
error(supervisor.set_next_code_file, "top.py", bogus=True)
os.chdir("/sub")
# The current directory does not matter: the program runs from "/".
error(supervisor.set_next_code_file, "top.py")
error(supervisor.set_next_code_file, "x.py")
error(supervisor.set_next_code_file, None)

error(supervisor.get_setting)
error(supervisor.get_setting, 5)
print(supervisor.get_setting("NOPE"), supervisor.get_setting("NOPE", [1]))
supervisor.reset_terminal(320, 240)
error(supervisor.reset_terminal, -1, 5)
