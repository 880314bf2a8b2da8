<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AccountLinks</name>
    <message>
        <source>打开失败</source>
        <translation>Couldn't open</translation>
    </message>
    <message>
        <source>无法打开链接</source>
        <translation>The link couldn't be opened</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>打开链接时出错</source>
        <translation>Something went wrong while opening the link</translation>
    </message>
</context>
<context>
    <name>AdvancedSettingsDialog</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>您选择的TUN栈(%1)不是windows系统的推荐设置(gvisor)，可能影响性能</source>
        <translation>The TUN stack you chose (%1) is not the one recommended on Windows (gvisor) and may affect performance</translation>
    </message>
</context>
<context>
    <name>AdvancedSettingsDialogView</name>
    <message>
        <source>Mihomo 高级配置</source>
        <translation>Mihomo advanced settings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>基础设置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>DNS设置</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>TUN设置</source>
        <translation>TUN</translation>
    </message>
    <message>
        <source>Mixed 端口</source>
        <translation>Mixed port</translation>
    </message>
    <message>
        <source>HTTP 和 SOCKS5 混合端口</source>
        <translation>One port for both HTTP and SOCKS5</translation>
    </message>
    <message>
        <source>日志级别</source>
        <translation>Log level</translation>
    </message>
    <message>
        <source>设置 Mihomo 的日志输出级别</source>
        <translation>How much Mihomo writes to its log</translation>
    </message>
    <message>
        <source>允许局域网访问</source>
        <translation>Allow LAN connections</translation>
    </message>
    <message>
        <source>允许其他设备通过局域网连接到代理</source>
        <translation>Let other devices on the local network connect to the proxy</translation>
    </message>
    <message>
        <source>启用DNS</source>
        <translation>Enable DNS</translation>
    </message>
    <message>
        <source>启用内置DNS解析服务</source>
        <translation>Use the built-in DNS resolver</translation>
    </message>
    <message>
        <source>DNS增强模式</source>
        <translation>DNS enhanced mode</translation>
    </message>
    <message>
        <source>选择DNS工作模式</source>
        <translation>How DNS queries are answered</translation>
    </message>
    <message>
        <source>Fake-IP（推荐）</source>
        <translation>Fake-IP (recommended)</translation>
    </message>
    <message>
        <source>DNS服务器</source>
        <translation>DNS servers</translation>
    </message>
    <message>
        <source>多个DNS服务器使用逗号分隔</source>
        <translation>Separate several servers with commas</translation>
    </message>
    <message>
        <source>例如: 1.1.1.1,8.8.8.8</source>
        <translation>For example: 1.1.1.1,8.8.8.8</translation>
    </message>
    <message>
        <source>当前操作系统: windows</source>
        <translation>Current operating system: Windows</translation>
    </message>
    <message>
        <source>推荐栈: gvisor</source>
        <translation>Recommended stack: gvisor</translation>
    </message>
    <message>
        <source>Windows系统推荐使用gvisor栈，macOS/Linux推荐使用system栈</source>
        <translation>On Windows the gvisor stack is recommended, on macOS and Linux the system stack</translation>
    </message>
    <message>
        <source>启用TUN模式</source>
        <translation>Enable TUN mode</translation>
    </message>
    <message>
        <source>启用TUN网卡模式实现全局透明代理</source>
        <translation>Route all traffic transparently through a virtual network adapter</translation>
    </message>
    <message>
        <source>TUN栈</source>
        <translation>TUN stack</translation>
    </message>
    <message>
        <source>选择TUN设备使用的网络栈（Windows系统推荐gvisor，macOS/Linux推荐system）</source>
        <translation>The network stack the TUN device uses (gvisor is recommended on Windows, system on macOS and Linux)</translation>
    </message>
    <message>
        <source>系统（推荐）</source>
        <translation>System (recommended)</translation>
    </message>
    <message>
        <source> (推荐)</source>
        <translation> (recommended)</translation>
    </message>
    <message>
        <source>自动设置路由</source>
        <translation>Set up routes automatically</translation>
    </message>
    <message>
        <source>自动配置系统路由表</source>
        <translation>Configure the system's routing table automatically</translation>
    </message>
    <message>
        <source>自动检测接口</source>
        <translation>Detect the interface automatically</translation>
    </message>
    <message>
        <source>自动检测和使用默认网络接口</source>
        <translation>Find and use the default network interface</translation>
    </message>
    <message>
        <source>IPv4路由排除地址</source>
        <translation>IPv4 routes to exclude</translation>
    </message>
    <message>
        <source>设置不通过TUN路由的IPv4地址段，多个地址段用逗号分隔（默认：1.0.0.0/8,2.0.0.0/7）</source>
        <translation>IPv4 ranges that bypass TUN, separated by commas (default: 1.0.0.0/8,2.0.0.0/7)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>AppDialogs</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>手动重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation>Update available</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>稍后更新</source>
        <translation>Later</translation>
    </message>
</context>
<context>
    <name>AppLanguage</name>
    <message>
        <source>跟随系统</source>
        <translation>System</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>%1 无法启动</source>
        <translation>%1 can't start</translation>
    </message>
    <message>
        <source>无法使用数据目录 %1。

%2

请确认当前用户可以写入该目录（它不应属于管理员或其他用户，也不应在只读位置），或把程序放到自己的文件夹后再启动。</source>
        <translation>The data folder %1 can't be used.

%2

Make sure your account can write to this folder (it must not belong to an administrator or another user, nor be in a read-only location), or move the program into a folder of your own and start it again.</translation>
    </message>
    <message>
        <source>数据目录 %1 正被另一个运行中的程序使用（可能是其他用户启动的），它没有响应显示窗口的请求。

请先结束那个程序，或把本程序放到自己的文件夹后再启动。</source>
        <translation>The data folder %1 is in use by another running copy of the program (perhaps started by another user), which did not respond when asked to show its window.

Close that copy first, or move this program into a folder of your own and start it again.</translation>
    </message>
</context>
<context>
    <name>AuthController</name>
    <message>
        <source>网络连接不可用</source>
        <translation>No network connection</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请输入用户名</source>
        <translation>Enter your username</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>密码长度不能少于6位</source>
        <translation>The password must be at least 6 characters</translation>
    </message>
    <message>
        <source>请确认密码</source>
        <translation>Confirm your password</translation>
    </message>
    <message>
        <source>两次输入的密码不一致</source>
        <translation>The passwords don't match</translation>
    </message>
    <message>
        <source>请求失败</source>
        <translation>The request failed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>去登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>您的账号已注册成功，请登录</source>
        <translation>Your account has been created. Please sign in.</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>注册失败，请稍后再试</source>
        <translation>Couldn't create the account. Try again later.</translation>
    </message>
    <message>
        <source>无法获取重置密码链接，请联系客服</source>
        <translation>The password reset link isn't available. Please contact support.</translation>
    </message>
    <message>
        <source>无法打开重置密码页面</source>
        <translation>The password reset page couldn't be opened</translation>
    </message>
    <message>
        <source>打开重置密码页面失败，请稍后再试</source>
        <translation>Couldn't open the password reset page. Try again later.</translation>
    </message>
</context>
<context>
    <name>ConfigDirectorySection</name>
    <message>
        <source>配置文件目录</source>
        <translation>Configuration files</translation>
    </message>
    <message>
        <source>应用数据目录</source>
        <translation>App data folder</translation>
    </message>
    <message>
        <source>应用数据目录：</source>
        <translation>App data folder:</translation>
    </message>
    <message>
        <source>此目录包含应用的所有数据文件：</source>
        <translation>This folder holds all of the app's data files:</translation>
    </message>
    <message>
        <source>打开数据目录</source>
        <translation>Open data folder</translation>
    </message>
    <message>
        <source>复制路径</source>
        <translation>Copy path</translation>
    </message>
</context>
<context>
    <name>ConnectionAlertDialog</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ConnectionCard</name>
    <message>
        <source>关闭连接</source>
        <translation>Close connection</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>源地址</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>目标地址</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>进程</source>
        <translation>Process</translation>
    </message>
    <message>
        <source>网络类型</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>上传/下载</source>
        <translation>Upload/download</translation>
    </message>
</context>
<context>
    <name>ConnectionsController</name>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已关闭连接</source>
        <translation>Connection closed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>关闭连接失败</source>
        <translation>Couldn't close the connection</translation>
    </message>
    <message>
        <source>已关闭 %1 个连接</source>
        <translation>Closed %1 connections</translation>
    </message>
    <message>
        <source>%1 个连接关闭失败</source>
        <translation>%1 connections couldn't be closed</translation>
    </message>
    <message>
        <source>已关闭所有连接</source>
        <translation>All connections closed</translation>
    </message>
    <message>
        <source>关闭所有连接失败</source>
        <translation>Couldn't close all connections</translation>
    </message>
</context>
<context>
    <name>ConnectionsView</name>
    <message>
        <source>搜索主机、目标、进程或规则</source>
        <translation>Search hosts, destinations, processes or rules</translation>
    </message>
    <message>
        <source>搜索连接</source>
        <translation>Search connections</translation>
    </message>
    <message>
        <source>显示 %1 个，共 %2 个连接</source>
        <translation>Showing %1 of %2 connections</translation>
    </message>
    <message>
        <source>没有匹配的连接</source>
        <translation>No matching connections</translation>
    </message>
    <message>
        <source>core未运行，无法获取连接信息</source>
        <translation>The core isn't running, so there are no connections to show</translation>
    </message>
    <message>
        <source>当前没有活跃连接</source>
        <translation>No active connections</translation>
    </message>
    <message>
        <source>关闭所有连接</source>
        <translation>Close all connections</translation>
    </message>
    <message>
        <source>确定要关闭与 %1 的连接吗？</source>
        <translation>Close the connection to %1?</translation>
    </message>
    <message>
        <source>关闭连接</source>
        <translation>Close connection</translation>
    </message>
    <message>
        <source>要关闭搜索显示的 %1 个连接，还是全部 %2 个活跃连接？</source>
        <translation>Close the %1 connections the search shows, or all %2 active connections?</translation>
    </message>
    <message>
        <source>确定要关闭所有活跃连接吗？</source>
        <translation>Close all active connections?</translation>
    </message>
    <message>
        <source>关闭显示的</source>
        <translation>Close shown</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>全部关闭</source>
        <translation>Close all</translation>
    </message>
</context>
<context>
    <name>DashboardController</name>
    <message>
        <source>代理服务启动失败: %1</source>
        <translation>The proxy couldn't start: %1</translation>
    </message>
    <message>
        <source>启动失败</source>
        <translation>Couldn't start</translation>
    </message>
    <message>
        <source>代理服务正在停止中，请等待几秒后再尝试启动</source>
        <translation>The proxy is still stopping. Wait a few seconds, then start it again.</translation>
    </message>
    <message>
        <source>程序仍然被安全软件拦截，请按照提示将相关目录添加到白名单后重试。</source>
        <translation>Security software is still blocking the program. Add the folders shown to its allow list, then try again.</translation>
    </message>
    <message>
        <source>正在启动代理...</source>
        <translation>Starting the proxy…</translation>
    </message>
    <message>
        <source>验证失败</source>
        <translation>Verification failed</translation>
    </message>
    <message>
        <source>认证成功，正在启动代理核心...</source>
        <translation>Signed in. Starting the proxy core…</translation>
    </message>
    <message>
        <source>任务提交失败: %1</source>
        <translation>The task couldn't be started: %1</translation>
    </message>
    <message>
        <source>代理服务已启动</source>
        <translation>The proxy is running</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>代理服务已启动，但网络可能需要几秒时间才能生效</source>
        <translation>The proxy is running; the network may take a few seconds to follow</translation>
    </message>
    <message>
        <source>停止失败</source>
        <translation>Couldn't stop</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>系统代理</source>
        <translation>System proxy</translation>
    </message>
    <message>
        <source>切换失败: %1</source>
        <translation>Couldn't switch: %1</translation>
    </message>
    <message>
        <source>系统代理%1 (将在代理启动后生效)</source>
        <translation>System proxy %1 (takes effect when the proxy starts)</translation>
    </message>
    <message>
        <source>已启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>已禁用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>TUN模式</source>
        <translation>TUN mode</translation>
    </message>
    <message>
        <source>模式切换失败</source>
        <translation>Couldn't switch the mode</translation>
    </message>
    <message>
        <source>切换异常: %1</source>
        <translation>Switching failed: %1</translation>
    </message>
    <message>
        <source>模式切换</source>
        <translation>Proxy mode</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>代理状态已刷新</source>
        <translation>Proxy status refreshed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>重置失败: %1</source>
        <translation>Couldn't reset: %1</translation>
    </message>
    <message>
        <source>服务状态未知</source>
        <translation>Service status unknown</translation>
    </message>
    <message>
        <source>获取用户信息失败，请重试</source>
        <translation>Couldn't load your account details. Try again.</translation>
    </message>
    <message>
        <source>用户信息已刷新</source>
        <translation>Account details refreshed</translation>
    </message>
    <message>
        <source>充值续费</source>
        <translation>Top up</translation>
    </message>
    <message>
        <source>充值链接未找到，请重新登录</source>
        <translation>The top-up link is missing. Sign in again.</translation>
    </message>
    <message>
        <source>使用教程</source>
        <translation>Guide</translation>
    </message>
    <message>
        <source>教程链接未找到，请重新登录</source>
        <translation>The guide link is missing. Sign in again.</translation>
    </message>
    <message>
        <source>推广地址</source>
        <translation>Referral link</translation>
    </message>
    <message>
        <source>推广链接未找到，请重新登录</source>
        <translation>The referral link is missing. Sign in again.</translation>
    </message>
    <message>
        <source>在线客服</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>客服链接未找到，请重新登录</source>
        <translation>The support link is missing. Sign in again.</translation>
    </message>
    <message>
        <source>状态获取失败</source>
        <translation>Couldn't read the status</translation>
    </message>
    <message>
        <source>正在自动重启服务...</source>
        <translation>Restarting the service automatically…</translation>
    </message>
    <message>
        <source>运行中 - 端口: MIXED(%1)</source>
        <translation>Running - port: MIXED(%1)</translation>
    </message>
    <message>
        <source>服务已停止</source>
        <translation>Service stopped</translation>
    </message>
    <message>
        <source>服务未初始化</source>
        <translation>Service not initialized</translation>
    </message>
    <message>
        <source>服务异常</source>
        <translation>Service problem</translation>
    </message>
    <message>
        <source>服务多次异常退出，已停止自动重启。请手动重新启动或检查系统状态。</source>
        <translation>The service stopped unexpectedly several times, so automatic restarts are off. Restart it manually or check the system.</translation>
    </message>
    <message>
        <source>自动重启</source>
        <translation>Restarting</translation>
    </message>
    <message>
        <source>检测到服务异常，正在自动重启... (尝试 %1/%2)</source>
        <translation>The service stopped unexpectedly. Restarting… (attempt %1 of %2)</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>自动重启成功</source>
        <translation>Restarted</translation>
    </message>
    <message>
        <source>服务已自动重启并恢复配置</source>
        <translation>The service restarted and its settings were restored</translation>
    </message>
    <message>
        <source>自动重启失败</source>
        <translation>Restart failed</translation>
    </message>
    <message>
        <source>服务自动重启失败，请手动重新启动</source>
        <translation>The service couldn't restart on its own. Restart it manually.</translation>
    </message>
    <message>
        <source>重试连接</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>内核进程运行中，但连接检测失败。

可能原因：
• 内核正在启动中
• Socket连接超时
• 内核响应异常
• 端口被占用

建议手动重启内核以恢复正常连接。</source>
        <translation>The core process is running, but it doesn't answer.

Possible causes:
• The core is still starting
• The socket connection timed out
• The core isn't responding properly
• The port is in use

Restart the core manually to get the connection back.</translation>
    </message>
    <message>
        <source>内核连接异常</source>
        <translation>Core not responding</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>检测到代理内核未启动或进程意外退出。

可能原因：
• 进程被手动结束
• 系统资源不足
• 防火墙阻止运行
• 应用权限不足

请选择手动重启内核以恢复服务。</source>
        <translation>The proxy core isn't running or stopped unexpectedly.

Possible causes:
• The process was ended by hand
• The system is low on resources
• A firewall blocked it
• The app lacks permissions

Restart the core manually to get the service back.</translation>
    </message>
    <message>
        <source>内核未启动</source>
        <translation>Core not running</translation>
    </message>
    <message>
        <source>正在重启</source>
        <translation>Restarting</translation>
    </message>
    <message>
        <source>正在手动重启代理内核，请稍候...</source>
        <translation>Restarting the proxy core, please wait…</translation>
    </message>
    <message>
        <source>重启成功</source>
        <translation>Restarted</translation>
    </message>
    <message>
        <source>内核已重启，正在启动代理服务...</source>
        <translation>The core restarted. Starting the proxy…</translation>
    </message>
    <message>
        <source>手动重启内核失败：
%1

建议：
• 检查应用权限
• 重新启动应用
• 联系技术支持</source>
        <translation>The core couldn't be restarted:
%1

What you can do:
• Check the app's permissions
• Restart the app
• Contact support</translation>
    </message>
    <message>
        <source>重启失败</source>
        <translation>Restart failed</translation>
    </message>
</context>
<context>
    <name>DashboardView</name>
    <message>
        <source>正在初始化...</source>
        <translation>Initializing…</translation>
    </message>
    <message>
        <source>到期时间: %1</source>
        <translation>Expires: %1</translation>
    </message>
    <message>
        <source>用户流量: %1 / %2 (%3)</source>
        <translation>Data used: %1 / %2 (%3)</translation>
    </message>
    <message>
        <source>刷新用户信息</source>
        <translation>Refresh account details</translation>
    </message>
    <message>
        <source>在线客服</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>推广地址</source>
        <translation>Referral link</translation>
    </message>
    <message>
        <source>使用教程</source>
        <translation>Guide</translation>
    </message>
    <message>
        <source>充值续费</source>
        <translation>Top up</translation>
    </message>
    <message>
        <source>检查服务状态中...</source>
        <translation>Checking the service…</translation>
    </message>
    <message>
        <source>版本号: </source>
        <translation>Version: </translation>
    </message>
</context>
<context>
    <name>DialogHost</name>
    <message>
        <source>最新版本: %1</source>
        <translation>Latest version: %1</translation>
    </message>
    <message>
        <source>更新内容:</source>
        <translation>What's new:</translation>
    </message>
</context>
<context>
    <name>DraggableScaffold</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ErrorHandlerService</name>
    <message>
        <source>网络连接错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>无法连接到服务器，请检查网络连接或稍后再试</source>
        <translation>Can't reach the server. Check your network connection or try again later.</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>HomeController</name>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>HomeView</name>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>HttpException</name>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>请求超时</source>
        <translation>The request timed out</translation>
    </message>
    <message>
        <source>网络连接不可用</source>
        <translation>No network connection</translation>
    </message>
    <message>
        <source>请求参数错误</source>
        <translation>The request was invalid</translation>
    </message>
    <message>
        <source>认证失败，请重新登录</source>
        <translation>Your session has expired. Sign in again.</translation>
    </message>
    <message>
        <source>无权访问此资源</source>
        <translation>You don't have access to this</translation>
    </message>
    <message>
        <source>请求的资源不存在</source>
        <translation>Not found on the server</translation>
    </message>
    <message>
        <source>服务器错误</source>
        <translation>Server error</translation>
    </message>
    <message>
        <source>请求已取消</source>
        <translation>The request was cancelled</translation>
    </message>
    <message>
        <source>连接服务器失败</source>
        <translation>Couldn't connect to the server</translation>
    </message>
</context>
<context>
    <name>LanguageSection</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>界面显示的语言，选择后立即生效</source>
        <translation>The language the app uses; it changes right away</translation>
    </message>
</context>
<context>
    <name>LogFilterBar</name>
    <message>
        <source>日志类型</source>
        <translation>Log type</translation>
    </message>
    <message>
        <source>日志级别</source>
        <translation>Log level</translation>
    </message>
    <message>
        <source>搜索日志内容</source>
        <translation>Search the log</translation>
    </message>
    <message>
        <source>搜索日志</source>
        <translation>Search log</translation>
    </message>
    <message>
        <source>显示 %1 行，共 %2 行</source>
        <translation>Showing %1 of %2 lines</translation>
    </message>
</context>
<context>
    <name>LogFilterModel</name>
    <message>
        <source>全部级别</source>
        <translation>All levels</translation>
    </message>
    <message>
        <source>信息及以上</source>
        <translation>Info and above</translation>
    </message>
    <message>
        <source>警告及以上</source>
        <translation>Warnings and above</translation>
    </message>
    <message>
        <source>仅错误</source>
        <translation>Errors only</translation>
    </message>
</context>
<context>
    <name>LoginView</name>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>欢迎回来</source>
        <translation>Welcome back</translation>
    </message>
    <message>
        <source>请登录以继续使用</source>
        <translation>Sign in to continue</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>显示或隐藏密码</source>
        <translation>Show or hide password</translation>
    </message>
    <message>
        <source>记住我</source>
        <translation>Remember me</translation>
    </message>
    <message>
        <source>忘记密码?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>登录中...</source>
        <translation>Signing in…</translation>
    </message>
    <message>
        <source>还没有账号?</source>
        <translation>Don't have an account?</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Sign up</translation>
    </message>
</context>
<context>
    <name>LogsController</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>App</translation>
    </message>
    <message>
        <source>网络请求</source>
        <translation>Network requests</translation>
    </message>
    <message>
        <source>代理内核</source>
        <translation>Proxy core</translation>
    </message>
    <message>
        <source>订阅</source>
        <translation>Subscription</translation>
    </message>
    <message>
        <source>辅助服务</source>
        <translation>Helper service</translation>
    </message>
    <message>
        <source>内核通信</source>
        <translation>Core channel</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>没有可复制的日志</source>
        <translation>There's nothing to copy</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>已复制 %1 行日志</source>
        <translation>Copied %1 log lines</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>日志目录尚未创建</source>
        <translation>The log folder doesn't exist yet</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已打开日志目录</source>
        <translation>Opened the log folder</translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>Couldn't open</translation>
    </message>
    <message>
        <source>无法打开日志目录，路径已复制到剪贴板: %1</source>
        <translation>The log folder couldn't be opened; its path was copied to the clipboard: %1</translation>
    </message>
</context>
<context>
    <name>LogsSection</name>
    <message>
        <source>运行日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <source>应用、网络请求与内核写下的日志文件</source>
        <translation>Log files written by the app, its network requests and the core</translation>
    </message>
    <message>
        <source>查看运行日志</source>
        <translation>View logs</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
</context>
<context>
    <name>LogsView</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>复制所选的 %1 行</source>
        <translation>Copy %1 selected lines</translation>
    </message>
    <message>
        <source>复制显示的日志</source>
        <translation>Copy shown lines</translation>
    </message>
    <message>
        <source>%1（Ctrl+C）</source>
        <translation>%1 (Ctrl+C)</translation>
    </message>
    <message>
        <source>打开日志目录</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <source>运行日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <source>日志内容</source>
        <translation>Log lines</translation>
    </message>
    <message>
        <source>显示 %1 行，已选 %2 行</source>
        <translation>Showing %1 lines, %2 selected</translation>
    </message>
    <message>
        <source>显示 %1 行</source>
        <translation>Showing %1 lines</translation>
    </message>
    <message>
        <source>还没有日志文件</source>
        <translation>No log files yet</translation>
    </message>
    <message>
        <source>日志文件不存在，写入后会显示在这里</source>
        <translation>This log file doesn't exist; it will show here once it is written</translation>
    </message>
    <message>
        <source>暂无日志</source>
        <translation>No log lines yet</translation>
    </message>
    <message>
        <source>没有匹配的日志</source>
        <translation>No matching lines</translation>
    </message>
    <message>
        <source>回到最新日志</source>
        <translation>Jump to newest line</translation>
    </message>
    <message>
        <source>仅保留最近 %1 行</source>
        <translation>Only the latest %1 lines are kept</translation>
    </message>
    <message>
        <source>已选 %1 行</source>
        <translation>%1 lines selected</translation>
    </message>
</context>
<context>
    <name>ManualPathDialog</name>
    <message>
        <source>打开目录失败</source>
        <translation>Couldn't open the folder</translation>
    </message>
    <message>
        <source>无法自动打开应用数据目录，请手动打开以下路径：</source>
        <translation>The app data folder couldn't be opened automatically. Open this path yourself:</translation>
    </message>
    <message>
        <source>应用数据目录路径：</source>
        <translation>App data folder path:</translation>
    </message>
    <message>
        <source>应用数据目录路径</source>
        <translation>App data folder path</translation>
    </message>
    <message>
        <source>此目录包含：
• configs - 配置文件
• logs - 日志文件
• temp - 临时文件
• mihomo - 核心文件</source>
        <translation>This folder holds:
• configs - configuration files
• logs - log files
• temp - temporary files
• mihomo - core files</translation>
    </message>
    <message>
        <source>复制路径</source>
        <translation>Copy path</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MihomoSettingsSection</name>
    <message>
        <source>高级配置</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>基本配置</source>
        <translation>General</translation>
    </message>
    <message>
        <source>配置端口、日志级别等基本设置</source>
        <translation>Ports, log level and other basics</translation>
    </message>
    <message>
        <source>DNS 配置</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>配置DNS解析服务器及相关设置</source>
        <translation>DNS servers and related settings</translation>
    </message>
    <message>
        <source>TUN 配置</source>
        <translation>TUN</translation>
    </message>
    <message>
        <source>配置TUN虚拟网卡相关设置</source>
        <translation>The TUN virtual network adapter</translation>
    </message>
</context>
<context>
    <name>NodeCard</name>
    <message>
        <source>未命名节点</source>
        <translation>Unnamed server</translation>
    </message>
    <message>
        <source>，%1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
</context>
<context>
    <name>NodeCardsModel</name>
    <message>
        <source>未测试</source>
        <translation>Not tested</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>NodeSelector</name>
    <message>
        <source>未选节点,点击加速自动获取</source>
        <translation>No server selected</translation>
    </message>
    <message>
        <source>选择节点</source>
        <translation>Choose server</translation>
    </message>
    <message>
        <source>清除选中节点</source>
        <translation>Clear chosen server</translation>
    </message>
</context>
<context>
    <name>NodesController</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>获取节点列表失败，请重试</source>
        <translation>Couldn't load the server list. Try again.</translation>
    </message>
    <message>
        <source>刷新失败</source>
        <translation>Refresh failed</translation>
    </message>
    <message>
        <source>刷新成功</source>
        <translation>Refreshed</translation>
    </message>
    <message>
        <source>已获取%1个节点</source>
        <translation>Loaded %1 servers</translation>
    </message>
    <message>
        <source>延迟测试失败</source>
        <translation>Latency test failed</translation>
    </message>
    <message>
        <source>Clash 服务未运行，无法测试延迟</source>
        <translation>The Clash service isn't running, so latency can't be tested</translation>
    </message>
    <message>
        <source>延迟测试</source>
        <translation>Latency test</translation>
    </message>
    <message>
        <source>所有节点延迟测试完成</source>
        <translation>Every server has been tested</translation>
    </message>
</context>
<context>
    <name>NodesView</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>测试所有节点延迟</source>
        <translation>Test latency of all servers</translation>
    </message>
    <message>
        <source>正在刷新...</source>
        <translation>Refreshing…</translation>
    </message>
    <message>
        <source>刷新节点列表</source>
        <translation>Refresh server list</translation>
    </message>
    <message>
        <source>节点列表</source>
        <translation>Servers</translation>
    </message>
    <message>
        <source>正在加载节点列表...</source>
        <translation>Loading servers…</translation>
    </message>
    <message>
        <source>没有可用的节点</source>
        <translation>No servers available</translation>
    </message>
</context>
<context>
    <name>PendingScreen</name>
    <message>
        <source>此页面尚未实现</source>
        <translation>This page isn't available yet</translation>
    </message>
</context>
<context>
    <name>PowerButton</name>
    <message>
        <source>正在验证...</source>
        <translation>Verifying…</translation>
    </message>
    <message>
        <source>正在停止...</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>点击停止</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>点击加速</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>代理正在启动</source>
        <translation>The proxy is starting</translation>
    </message>
    <message>
        <source>代理正在停止</source>
        <translation>The proxy is stopping</translation>
    </message>
    <message>
        <source>代理运行中</source>
        <translation>The proxy is running</translation>
    </message>
    <message>
        <source>代理已停止</source>
        <translation>The proxy is stopped</translation>
    </message>
</context>
<context>
    <name>ProxyAddressItem</name>
    <message>
        <source>复制 %1</source>
        <translation>Copy %1</translation>
    </message>
</context>
<context>
    <name>ProxyAddressesSection</name>
    <message>
        <source>代理地址</source>
        <translation>Proxy addresses</translation>
    </message>
    <message>
        <source>没有可用的代理地址</source>
        <translation>No proxy addresses</translation>
    </message>
</context>
<context>
    <name>ProxyControlPanel</name>
    <message>
        <source>代理控制</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>代理模式</source>
        <translation>Proxy mode</translation>
    </message>
    <message>
        <source>规则模式</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>根据规则智能分流</source>
        <translation>Routes traffic by rules</translation>
    </message>
    <message>
        <source>全局模式</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>所有流量走代理</source>
        <translation>All traffic through the proxy</translation>
    </message>
    <message>
        <source>直连模式</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>不使用代理</source>
        <translation>No proxy</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System</translation>
    </message>
    <message>
        <source>系统代理</source>
        <translation>System proxy</translation>
    </message>
    <message>
        <source>TUN模式</source>
        <translation>TUN mode</translation>
    </message>
    <message>
        <source>已启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>已禁用</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>RegisterView</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>创建账号</source>
        <translation>Create account</translation>
    </message>
    <message>
        <source>请填写以下信息注册</source>
        <translation>Fill in the details below to sign up</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>显示或隐藏密码</source>
        <translation>Show or hide password</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>显示或隐藏确认密码</source>
        <translation>Show or hide confirmed password</translation>
    </message>
    <message>
        <source>注册中...</source>
        <translation>Signing up…</translation>
    </message>
</context>
<context>
    <name>SecurityTrustDialog</name>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>目录路径已复制到剪贴板</source>
        <translation>Folder path copied to the clipboard</translation>
    </message>
</context>
<context>
    <name>SecurityTrustDialogHost</name>
    <message>
        <source>程序被安全软件拦截</source>
        <translation>Blocked by security software</translation>
    </message>
    <message>
        <source>检测到代理程序无法正常启动，可能被安全软件拦截。</source>
        <translation>The proxy program couldn't start; security software may be blocking it.</translation>
    </message>
    <message>
        <source>检测到的安全软件：</source>
        <translation>Security software found:</translation>
    </message>
    <message>
        <source>解决方案：</source>
        <translation>How to fix it:</translation>
    </message>
    <message>
        <source>请将以下目录添加到您的安全软件白名单（信任列表）中：</source>
        <translation>Add these folders to your security software's allow list (trusted items):</translation>
    </message>
    <message>
        <source>复制路径</source>
        <translation>Copy path</translation>
    </message>
    <message>
        <source>各安全软件设置指导</source>
        <translation>Steps for each security product</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>Expanded</translation>
    </message>
    <message>
        <source>已收起</source>
        <translation>Collapsed</translation>
    </message>
    <message>
        <source>360安全卫士</source>
        <translation>360 Security Guard</translation>
    </message>
    <message>
        <source>打开360安全卫士 → 木马防火墙 → 信任与阻止 → 信任列表 → 添加信任目录</source>
        <translation>Open 360 Security Guard → Trojan firewall → Trust and block → Trust list → Add trusted folder</translation>
    </message>
    <message>
        <source>打开Windows安全中心 → 病毒和威胁防护 → 病毒和威胁防护设置 → 排除项 → 添加排除项 → 文件夹</source>
        <translation>Open Windows Security → Virus &amp; threat protection → Virus &amp; threat protection settings → Exclusions → Add an exclusion → Folder</translation>
    </message>
    <message>
        <source>腾讯电脑管家</source>
        <translation>Tencent PC Manager</translation>
    </message>
    <message>
        <source>打开电脑管家 → 病毒查杀 → 实时防护 → 信任区 → 添加信任目录</source>
        <translation>Open PC Manager → Virus scan → Real-time protection → Trust zone → Add trusted folder</translation>
    </message>
    <message>
        <source>金山毒霸</source>
        <translation>Kingsoft Antivirus</translation>
    </message>
    <message>
        <source>打开金山毒霸 → 百宝箱 → 系统辅助 → 信任管理 → 添加信任目录</source>
        <translation>Open Kingsoft Antivirus → Toolbox → System tools → Trust management → Add trusted folder</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>SettingRow</name>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>设置%1</source>
        <translation>Configure %1</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Configure</translation>
    </message>
</context>
<context>
    <name>SettingsController</name>
    <message>
        <source>请输入有效的端口号(1-65535)</source>
        <translation>Enter a valid port number (1-65535)</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法设置开机自动启动</source>
        <translation>Couldn't turn on starting at sign-in</translation>
    </message>
    <message>
        <source>无法取消开机自动启动</source>
        <translation>Couldn't turn off starting at sign-in</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>设置已保存</source>
        <translation>Settings saved</translation>
    </message>
    <message>
        <source>保存设置失败</source>
        <translation>Couldn't save the settings</translation>
    </message>
    <message>
        <source>保存设置时发生错误</source>
        <translation>Something went wrong while saving the settings</translation>
    </message>
    <message>
        <source>配置管理器未初始化</source>
        <translation>The settings store isn't ready</translation>
    </message>
    <message>
        <source>高级设置已保存</source>
        <translation>Advanced settings saved</translation>
    </message>
    <message>
        <source>保存高级设置失败</source>
        <translation>Couldn't save the advanced settings</translation>
    </message>
    <message>
        <source>保存高级设置时发生错误</source>
        <translation>Something went wrong while saving the advanced settings</translation>
    </message>
    <message>
        <source>已复制到剪贴板: %1</source>
        <translation>Copied to the clipboard: %1</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>应用数据目录路径已复制到剪贴板</source>
        <translation>App data folder path copied to the clipboard</translation>
    </message>
    <message>
        <source>已打开应用数据目录</source>
        <translation>Opened the app data folder</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>确定要退出登录吗？</source>
        <translation>Are you sure you want to sign out?</translation>
    </message>
    <message>
        <source>确认退出</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>登出过程中发生错误，但仍会退出登录</source>
        <translation>Something went wrong while signing out, but you will be signed out anyway</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Sign out</translation>
    </message>
</context>
<context>
    <name>SpeedGraph</name>
    <message>
        <source>实时速度</source>
        <translation>Live speed</translation>
    </message>
</context>
<context>
    <name>SpeedHistory</name>
    <message>
        <source>当前上传 %1，下载 %2；最近一分钟峰值 %3</source>
        <translation>Upload %1, download %2; peak in the last minute %3</translation>
    </message>
</context>
<context>
    <name>StartupSection</name>
    <message>
        <source>开机自动启动</source>
        <translation>Start at sign-in</translation>
    </message>
    <message>
        <source>登录系统后在托盘中运行，不打开窗口</source>
        <translation>Runs in the notification area after you sign in to the system, without opening the window</translation>
    </message>
</context>
<context>
    <name>TaskResult</name>
    <message>
        <source>节点列表为空，请刷新节点列表</source>
        <translation>The server list is empty. Refresh it.</translation>
    </message>
    <message>
        <source>代理服务启动成功，网络已就绪</source>
        <translation>The proxy is running and the network is ready</translation>
    </message>
    <message>
        <source>代理服务启动成功，但网络验证失败</source>
        <translation>The proxy is running, but the network check failed</translation>
    </message>
    <message>
        <source>系统代理已禁用</source>
        <translation>System proxy turned off</translation>
    </message>
    <message>
        <source>禁用系统代理失败</source>
        <translation>Couldn't turn off the system proxy</translation>
    </message>
    <message>
        <source>系统代理已启用</source>
        <translation>System proxy turned on</translation>
    </message>
    <message>
        <source>启用系统代理失败</source>
        <translation>Couldn't turn on the system proxy</translation>
    </message>
    <message>
        <source>TUN模式将在下次启动时生效</source>
        <translation>TUN mode takes effect the next time the proxy starts</translation>
    </message>
    <message>
        <source>TUN模式已禁用</source>
        <translation>TUN mode turned off</translation>
    </message>
    <message>
        <source>正在以管理员权限重启应用程序...</source>
        <translation>Restarting the app as administrator…</translation>
    </message>
    <message>
        <source>提升管理员权限失败，无法切换TUN模式</source>
        <translation>Administrator rights weren't granted, so TUN mode can't be switched</translation>
    </message>
    <message>
        <source>代理服务未运行，无法重置流量统计</source>
        <translation>The proxy isn't running, so the traffic statistics can't be reset</translation>
    </message>
    <message>
        <source>流量统计已重置</source>
        <translation>Traffic statistics reset</translation>
    </message>
    <message>
        <source>代理服务未运行，无法切换模式</source>
        <translation>The proxy isn't running, so the mode can't be switched</translation>
    </message>
    <message>
        <source>代理服务已停止，但系统代理未能恢复，请手动关闭系统代理</source>
        <translation>The proxy has stopped, but the system proxy couldn't be restored. Turn it off in the system settings.</translation>
    </message>
    <message>
        <source>代理服务已停止</source>
        <translation>The proxy has stopped</translation>
    </message>
    <message>
        <source>自动重启成功，所有配置已恢复</source>
        <translation>Restarted; all settings were restored</translation>
    </message>
    <message>
        <source>自动重启成功，但端口验证失败</source>
        <translation>Restarted, but the port check failed</translation>
    </message>
    <message>
        <source>成功启用 TUN 模式并重启服务</source>
        <translation>TUN mode is on and the service has restarted</translation>
    </message>
    <message>
        <source>成功禁用 TUN 模式并重启服务</source>
        <translation>TUN mode is off and the service has restarted</translation>
    </message>
    <message>
        <source>成功切换到规则模式</source>
        <translation>Switched to rule mode</translation>
    </message>
    <message>
        <source>成功切换到全局模式</source>
        <translation>Switched to global mode</translation>
    </message>
    <message>
        <source>成功切换到直连模式</source>
        <translation>Switched to direct mode</translation>
    </message>
</context>
<context>
    <name>TrafficAllowance</name>
    <message>
        <source>无限制</source>
        <translation>Unlimited</translation>
    </message>
</context>
<context>
    <name>TrafficMonitor</name>
    <message>
        <source>流量监控</source>
        <translation>Traffic</translation>
    </message>
    <message>
        <source>重置流量统计</source>
        <translation>Reset traffic statistics</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>总上传</source>
        <translation>Total upload</translation>
    </message>
    <message>
        <source>总下载</source>
        <translation>Total download</translation>
    </message>
</context>
<context>
    <name>TrayManagerWrapper</name>
    <message>
        <source>规则模式</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>全局模式</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>直连模式</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source> - 正在连接</source>
        <translation> - connecting</translation>
    </message>
    <message>
        <source> - 未连接</source>
        <translation> - not connected</translation>
    </message>
    <message>
        <source> - 正在断开</source>
        <translation> - disconnecting</translation>
    </message>
    <message>
        <source> - 已连接
↑ %1  ↓ %2</source>
        <translation> - connected
↑ %1  ↓ %2</translation>
    </message>
</context>
<context>
    <name>WelcomeController</name>
    <message>
        <source>正在准备资源...</source>
        <translation>Preparing…</translation>
    </message>
    <message>
        <source>优化用户体验和修复已知问题</source>
        <translation>Improvements and bug fixes</translation>
    </message>
    <message>
        <source>初始化失败</source>
        <translation>Couldn't start</translation>
    </message>
    <message>
        <source>无法打开链接: </source>
        <translation>The link couldn't be opened: </translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>Couldn't open</translation>
    </message>
    <message>
        <source>正在检测可用端口...</source>
        <translation>Checking for free ports…</translation>
    </message>
    <message>
        <source>正在连接服务器...</source>
        <translation>Connecting to the server…</translation>
    </message>
    <message>
        <source>正在检查更新...</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>正在验证登录状态...</source>
        <translation>Checking your sign-in…</translation>
    </message>
    <message>
        <source>正在获取配置信息...</source>
        <translation>Loading settings…</translation>
    </message>
    <message>
        <source>正在获取节点列表...</source>
        <translation>Loading servers…</translation>
    </message>
    <message>
        <source>初始化失败，请重试</source>
        <translation>Start-up failed. Try again.</translation>
    </message>
    <message>
        <source>网络连接失败，请检查网络设置</source>
        <translation>Network connection failed. Check your network settings.</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>正在准备资源...</source>
        <translation>Preparing…</translation>
    </message>
</context>
</TS>