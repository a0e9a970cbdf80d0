VERSION 5.00
Object = "{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0"; "MSCOMCTL.OCX"
Begin VB.Form frmMain 
   Caption         =   "Shapes"
   ClientHeight    =   3195
   ClientLeft      =   60
   ClientTop       =   345
   ClientWidth     =   4680
   BeginProperty Font 
      Name            =   "MS Sans Serif"
      Size            =   8.25
      Charset         =   0
      Weight          =   400
      Underline       =   0   'False
      Italic          =   0   'False
      Strikethrough   =   0   'False
   EndProperty
   LinkTopic       =   "Form1"
   ScaleHeight     =   3195
   ScaleWidth      =   4680
   StartUpPosition =   3  'Windows Default
   Begin Shapes.ucGauge gauge1 
      Height          =   495
      Left            =   240
      TabIndex        =   3
      Top             =   2400
      Width           =   4215
      _ExtentX        =   7435
      _ExtentY        =   873
   End
   Begin MSComctlLib.StatusBar sbInfo 
      Align           =   2  'Align Bottom
      Height          =   255
      Left            =   0
      TabIndex        =   2
      Top             =   2940
      Width           =   4680
      _ExtentX        =   8255
      _ExtentY        =   450
      _Version        =   393216
      BeginProperty Panels {8E3867A5-8586-11D1-B16A-00C0F0283628} 
         NumPanels       =   1
         BeginProperty Panel1 {8E3867AB-8586-11D1-B16A-00C0F0283628} 
            Index           =   7
         EndProperty
      EndProperty
   End
   Begin VB.Timer tmrTick 
      Interval        =   1000
      Left            =   3960
      Top             =   120
   End
   Begin VB.CommandButton cmdShape 
      Caption         =   "Square"
      Height          =   375
      Index           =   1
      Left            =   1560
      TabIndex        =   1
      Top             =   240
      Width           =   1215
   End
   Begin VB.CommandButton cmdShape 
      Caption         =   "Circle"
      Height          =   375
      Index           =   0
      Left            =   240
      TabIndex        =   0
      Top             =   240
      Width           =   1215
   End
End
Attribute VB_Name = "frmMain"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

Private WithEvents mTicker As CTicker
Attribute mTicker.VB_VarHelpID = -1
Private mShape As IShape

Private Sub Form_Load()
    Set mTicker = New CTicker
    Set mShape = New CCircle
    StartTimer
End Sub

Private Sub cmdShape_Click(Index As Integer)
    sbInfo.SimpleText = mShape.Name & ": " & Format$(mShape.Area, "0.00")
End Sub

Private Sub tmrTick_Timer()
    mTicker.Advance
End Sub

Private Sub mTicker_Tick(ByVal Count As Long)
    gauge1.Value = Count
End Sub

Private Sub gauge1_Changed()
    sbInfo.SimpleText = CStr(gauge1.Value)
End Sub

Private Sub OldLayout()
    cmdShape(0).Left = 0
End Sub
