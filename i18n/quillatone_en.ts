<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AudioListModel</name>
    <message>
        <source>文件名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Folder</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>音频列表与 CUE 文件</source>
        <translation>The audio list and CUE sheets</translation>
    </message>
    <message>
        <source>转换文件</source>
        <translation>Converting files</translation>
    </message>
    <message>
        <source>各格式的设置</source>
        <translation>Format settings</translation>
    </message>
    <message>
        <source>本平台上的 WMA 支持</source>
        <translation>WMA support</translation>
    </message>
    <message>
        <source>标记与属性对话框</source>
        <translation>Tags and properties</translation>
    </message>
    <message>
        <source>播放器与均衡器</source>
        <translation>Player and equalizer</translation>
    </message>
    <message>
        <source>命令行</source>
        <translation>Command line</translation>
    </message>
    <message>
        <source>文件存放位置</source>
        <translation>Where files are kept</translation>
    </message>
    <message>
        <source>Quillatone 帮助</source>
        <translation>Quillatone Help</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>前进</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Quillatone 帮助 - %1</source>
        <translation>Quillatone Help - %1</translation>
    </message>
</context>
<context>
    <name>Tfrmabout</name>
    <message>
        <source>此版本没有设置网址，打开帮助首页</source>
        <translation>This build has no web address; opens the help's home page</translation>
    </message>
    <message>
        <source>此版本没有设置支持邮件地址</source>
        <translation>This build has no support mail address</translation>
    </message>
    <message>
        <source>关于 Quillatone</source>
        <translation>About Quillatone</translation>
    </message>
    <message>
        <source>版本: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>转换流行的音频格式，包括 WAV,MP3,WMA,OGG,APE...</source>
        <translation>Converts WAV, MP3, WMA, OGG, APE and more.</translation>
    </message>
    <message>
        <source>帮助首页</source>
        <translation>Help home page</translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>网站:</source>
        <translation>Website:</translation>
    </message>
    <message>
        <source>支持:</source>
        <translation>Support:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Tfrmenc</name>
    <message>
        <source>转换音频文件</source>
        <translation>Convert audio files</translation>
    </message>
    <message>
        <source>当前文件</source>
        <translation>Current file</translation>
    </message>
    <message>
        <source>0% 完成</source>
        <translation>0% done</translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>时间:00.00</source>
        <translation>Time: 00.00</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>确定(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>详细信息...</source>
        <translation>Details...</translation>
    </message>
</context>
<context>
    <name>Tfrmeq</name>
    <message>
        <source>预设 (*.eq)|*.eq</source>
        <translation>Presets (*.eq)|*.eq</translation>
    </message>
    <message>
        <source>载入(&amp;L)</source>
        <translation>&amp;Load</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>重置(&amp;R)</source>
        <translation>&amp;Reset</translation>
    </message>
    <message>
        <source>载入预设</source>
        <translation>Load preset</translation>
    </message>
    <message>
        <source>保存预设</source>
        <translation>Save preset</translation>
    </message>
</context>
<context>
    <name>Tfrmmain</name>
    <message>
        <source>添加文件(&amp;A)</source>
        <translation>&amp;Add Files...</translation>
    </message>
    <message>
        <source>添加文件夹(&amp;F)</source>
        <translation>Add &amp;Folder...</translation>
    </message>
    <message>
        <source>删除文件(&amp;D)</source>
        <translation>&amp;Delete Files</translation>
    </message>
    <message>
        <source>输出转换文件列表</source>
        <translation>Write Converted File List</translation>
    </message>
    <message>
        <source>退出(&amp;E)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>全部选中(&amp;A)</source>
        <translation>Tick &amp;All</translation>
    </message>
    <message>
        <source>全部不选(&amp;N)</source>
        <translation>&amp;Untick All</translation>
    </message>
    <message>
        <source>反向选择(&amp;I)</source>
        <translation>&amp;Invert Ticks</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>播放文件(&amp;Y)</source>
        <translation>Pla&amp;y File</translation>
    </message>
    <message>
        <source>选项(&amp;O)...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <source>转到输出文件夹</source>
        <translation>Open Output Folder</translation>
    </message>
    <message>
        <source>内容及索引(&amp;C)</source>
        <translation>&amp;Contents and Index</translation>
    </message>
    <message>
        <source>网站(&amp;W)</source>
        <translation>&amp;Website</translation>
    </message>
    <message>
        <source>发邮件给作者(&amp;M)</source>
        <translation>&amp;Mail the Author</translation>
    </message>
    <message>
        <source>论坛(&amp;B)</source>
        <translation>&amp;Forum</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>选择输出文件夹</source>
        <translation>Choose Output Folder</translation>
    </message>
    <message>
        <source>添加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>播放(&amp;Y)</source>
        <translation>Pla&amp;y</translation>
    </message>
    <message>
        <source>全部选中(&amp;S)</source>
        <translation>Tick A&amp;ll</translation>
    </message>
    <message>
        <source>属性(&amp;P)</source>
        <translation>&amp;Properties</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add Files</translation>
    </message>
    <message>
        <source>添加文件夹</source>
        <translation>Add Folder</translation>
    </message>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>转换音频文件</source>
        <translation>Convert audio files</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>添加 MP3、WMA、OGG 或 WAV 文件</source>
        <translation>Add MP3, WMA, OGG or WAV files</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>从音频列表中删除对象</source>
        <translation>Remove the selected files from the list</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>播放所选对象</source>
        <translation>Play the selected file</translation>
    </message>
    <message>
        <source>查看选中对象的属性</source>
        <translation>Show the selected file's properties</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>激活选项对话框</source>
        <translation>Open the Options dialog</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>打开帮助文档</source>
        <translation>Open the help</translation>
    </message>
    <message>
        <source>你的系统尚未安装 Windows Media 编解码器，请先安装一个！</source>
        <translation>No Windows Media codec is installed on this system. Please install one first.</translation>
    </message>
    <message>
        <source>Dll 未加载</source>
        <translation>Library not loaded</translation>
    </message>
    <message>
        <source>无法开始默认的声音设备</source>
        <translation>Cannot start the default sound device</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>动作(&amp;A)</source>
        <translation>&amp;Action</translation>
    </message>
    <message>
        <source>参数(&amp;P)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>其他产品(&amp;O)</source>
        <translation>&amp;Other Products</translation>
    </message>
    <message>
        <source>产品列表</source>
        <translation>Product List</translation>
    </message>
    <message>
        <source>转换为(&amp;C)</source>
        <translation>&amp;Convert To</translation>
    </message>
    <message>
        <source>待命</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>输出路径:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>添加音频文件</source>
        <translation>Add audio files</translation>
    </message>
    <message>
        <source>转换结束！</source>
        <translation>Conversion finished.</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>%1 不存在！</source>
        <translation>%1 does not exist.</translation>
    </message>
    <message>
        <source>%1 无法打开！</source>
        <translation>Cannot open %1.</translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>总共选中文件数:%1</source>
        <translation>Files ticked: %1</translation>
    </message>
</context>
<context>
    <name>Tfrmoption</name>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>杂项</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>应用(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>取消(&amp;O)</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>选择用来保存 mp3,wav,wma 或 ogg 文件的文件夹</source>
        <translation>Folder for the converted files</translation>
    </message>
    <message>
        <source>用于输出文件的命名规则</source>
        <translation>Output file names</translation>
    </message>
    <message>
        <source>规范化音量至</source>
        <translation>Normalize volume to</translation>
    </message>
    <message>
        <source>在转换时</source>
        <translation>while converting</translation>
    </message>
    <message>
        <source>与源文件相同的文件夹</source>
        <translation>Same folder as the source file</translation>
    </message>
    <message>
        <source>转换完成之后打开输出文件夹</source>
        <translation>Open the output folder when done</translation>
    </message>
    <message>
        <source>频率:</source>
        <translation>Sample rate:</translation>
    </message>
    <message>
        <source>比特率:</source>
        <translation>Bit depth:</translation>
    </message>
    <message>
        <source>声道模式:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>重采样:</source>
        <translation>Resampler:</translation>
    </message>
    <message>
        <source>有版权(&amp;C)</source>
        <translation>&amp;Copyright</translation>
    </message>
    <message>
        <source>是原创(&amp;O)</source>
        <translation>&amp;Original</translation>
    </message>
    <message>
        <source>受保护(&amp;P)</source>
        <translation>&amp;Private</translation>
    </message>
    <message>
        <source>采样频率(&amp;R):</source>
        <translation>Sample &amp;rate:</translation>
    </message>
    <message>
        <source>声道模式(&amp;M):</source>
        <translation>Channel &amp;mode:</translation>
    </message>
    <message>
        <source>MPEG 品质(&amp;P):</source>
        <translation>MPEG &amp;quality:</translation>
    </message>
    <message>
        <source>编码模式(&amp;E):</source>
        <translation>&amp;Encoding mode:</translation>
    </message>
    <message>
        <source>比特率(&amp;B):</source>
        <translation>&amp;Bit rate:</translation>
    </message>
    <message>
        <source>允许 WMA 标记</source>
        <translation>Write WMA tags</translation>
    </message>
    <message>
        <source>使用 VBR</source>
        <translation>Use VBR</translation>
    </message>
    <message>
        <source>品质:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>安装 Window Media Audio 解码器:</source>
        <translation>Install a Windows Media Audio codec:</translation>
    </message>
    <message>
        <source>允许 ID3V&amp;2</source>
        <translation>Write ID3v&amp;2</translation>
    </message>
    <message>
        <source>压缩级别(&amp;L):</source>
        <translation>Compression &amp;level:</translation>
    </message>
    <message>
        <source>级别越高文件越小，编码越慢；解码速度相同。</source>
        <translation>Higher levels make smaller files and encode more slowly; decoding is just as fast.</translation>
    </message>
    <message>
        <source>输出为 48000 Hz；多于两个声道的源混为立体声。</source>
        <translation>The output is 48000 Hz; sources with more than two channels are mixed down to stereo.</translation>
    </message>
    <message>
        <source>AAC-LC 编码；多于两个声道的源混为立体声。</source>
        <translation>AAC-LC encoding; sources with more than two channels are mixed down to stereo.</translation>
    </message>
    <message>
        <source>使用 &amp;PlS</source>
        <translation>Write a &amp;PLS playlist</translation>
    </message>
    <message>
        <source>使用 &amp;M3U</source>
        <translation>Write an &amp;M3U playlist</translation>
    </message>
    <message>
        <source>播放清单名称(&amp;N):</source>
        <translation>Playlist &amp;name:</translation>
    </message>
    <message>
        <source>选择外观:</source>
        <translation>Skin:</translation>
    </message>
    <message>
        <source>同时转换的文件数:</source>
        <translation>Files converted at once:</translation>
    </message>
    <message>
        <source>WMA 编码器没有 VBR 模式</source>
        <translation>The WMA encoder has no VBR mode for this sample rate and channel mode</translation>
    </message>
    <message>
        <source>WMA 编码器不支持所存的设置，已改用 %1 Hz %2</source>
        <translation>The WMA encoder does not support the saved settings; now using %1 Hz %2.</translation>
    </message>
    <message>
        <source>选择输出文件夹</source>
        <translation>Choose Output Folder</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>界面语言:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>界面语言在下次启动时生效。</source>
        <translation>A new language takes effect the next time the program starts.</translation>
    </message>
</context>
<context>
    <name>Tfrmplayer</name>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>平衡</source>
        <translation>Balance</translation>
    </message>
    <message>
        <source>上一曲</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>播放选中文件</source>
        <translation>Play the selected file</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>下一曲</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>添加音频文件</source>
        <translation>Add audio files</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>随机</source>
        <translation>Shuffle</translation>
    </message>
</context>
<context>
    <name>Tfrmprop</name>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>文件名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>文件类型:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>文件路径:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>文件时间:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>文件大小:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>文件信息:</source>
        <translation>Details:</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>标题:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>歌手:</source>
        <translation>Artist:</translation>
    </message>
    <message>
        <source>专集:</source>
        <translation>Album:</translation>
    </message>
    <message>
        <source>年份:</source>
        <translation>Year:</translation>
    </message>
    <message>
        <source>流派:</source>
        <translation>Genre:</translation>
    </message>
    <message>
        <source>注释:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>音轨:</source>
        <translation>Track:</translation>
    </message>
    <message>
        <source>碟片:</source>
        <translation>Disc:</translation>
    </message>
    <message>
        <source>专集歌手:</source>
        <translation>Album artist:</translation>
    </message>
    <message>
        <source>封面:</source>
        <translation>Cover:</translation>
    </message>
    <message>
        <source>ID3 标记</source>
        <translation>ID3 Tag</translation>
    </message>
    <message>
        <source>应用(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>确定(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>有</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>%1, %2 字节</source>
        <translation>%1, %2 bytes</translation>
    </message>
</context>
<context>
    <name>Tfrmsplash</name>
    <message>
        <source>音频格式转换与播放</source>
        <translation>Audio converter and player</translation>
    </message>
</context>
</TS>
