import sys
print(sys.version)
print(sys.version_info, sys.version_info[0], len(sys.version_info))
print(sys.implementation)
print(sys.implementation.name, sys.implementation.version, sys.implementation._vxy)
print(sys.implementation._machine)
print(sys.platform, sys.byteorder, sys.argv, sys.path)
print(type(sys.modules), sys.modules)
print(sys.maxsize, sys.maxsize == 2**31 - 1)
sys.path.append('/extra')
print(sys.path)
sys.path = ['/only']
print(sys.path)
try:
    sys.exit(7)
except SystemExit as e:
    print('SystemExit', e.args)
try:
    sys.exit()
except SystemExit as e:
    print('SystemExit', e.args)
try:
    sys.version = 'x'
except AttributeError as e:
    print('AttributeError', e)
sys.exit(3)
